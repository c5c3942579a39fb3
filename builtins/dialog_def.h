// Script dialogs: the definition read from the variables named after a
// dialog (NAMEFormat, NAMEWidth, ..., NAME001...), checked completely
// before any window exists.
#pragma once
#include "context.h"
#include <cstdint>
#include <string>
#include <vector>

namespace vorel::dlg {

enum ControlType {
    kStaticText = 1, kEditBox, kRadioButton, kCheckBox, kVaryText, kFileListBox, kPushButton, kItemBox,
    kPictureButton, kPicture, kDropListBox, kMultiLineBox, kGroupBox, kCalendar, kSpinner, kComControl,
    kMenuBar, kMenuItem, kReportView,
};
constexpr int kTypeCount = 19;
const char *TypeKeyword(int type);  // "STATICTEXT", ...

// Style bits every control takes; the others mean something per type.
constexpr int32_t kStyleInvisible = 1;
constexpr int32_t kStyleDisabled = 2;
constexpr int32_t kStyleReadOnly = 4;      // edit and multi-line boxes
constexpr int32_t kStylePassword = 8;      // edit boxes
constexpr int32_t kStyleCentre = 4;        // static and varying texts
constexpr int32_t kStyleRight = 8;
constexpr int32_t kStyleMultiSelect = 4;   // item boxes
constexpr int32_t kStyleNoEdit = 4;        // drop list boxes: choose only
constexpr int32_t kStyleDefault = 4;       // push buttons: the default button
constexpr int32_t kStyleChecks = 4;        // report views: check boxes
constexpr int32_t kStyleNoWrap = 8;        // multi-line boxes

constexpr int kMaxControls = 300;
constexpr int kNameLimit = 19;

struct Rgb {
    bool set = false;
    COLORREF value = 0;
};

struct FontSpec {
    bool set = false;
    std::wstring face;
    int points = 0;
    int weight = 0;
    bool italic = false;
};

struct ControlDef {
    int number = 0;          // 1-based position in the definition
    int type = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool xDefault = false, yDefault = false, wDefault = false, hDefault = false;
    std::wstring name;       // format 6.2; else empty
    std::wstring var;        // lower-case variable name, image file or parent menu name
    std::wstring text;
    bool hasValue = false;
    int32_t value = 0;
    int32_t tab = 0;
    int32_t style = 0;
    FontSpec font;
    Rgb textColor, backColor;
    std::wstring backImage;
    std::string defName, defValue;  // the definition variable, for reports
};

struct DialogDef {
    std::string name;        // as given
    int format = 0;          // 62, 61, 50 or 40
    int x = -1, y = -1, w = 0, h = 0;
    int minW = -1, minH = -1;  // -1: not resizable in that direction
    std::wstring caption;
    std::wstring procedure;
    FontSpec font;
    Rgb textColor;
    Rgb backColor;
    std::wstring backImage;
    std::wstring backText;   // the Background variable as given ("DEFAULT" when none)
    std::vector<ControlDef> controls;
    bool resizable() const { return minW >= 0 || minH >= 0; }
};

// Reads and checks the definition. Returns false with the error set (and
// the variable's name and text as extra information).
bool ReadDefinition(Context *c, const std::string &name, DialogDef &out);

// Description parsers shared with the run-time requests.
bool ParseColor(std::wstring_view s, Rgb &out);     // "r|g|b" or "DEFAULT"
bool ParseFont(std::wstring_view s, FontSpec &out);  // "face|points|weight|italic" or "DEFAULT"
// The Background syntax: up to one image file and one colour, comma
// separated. 0 or the error number.
unsigned ParseBackground(std::wstring_view s, Rgb &color, std::wstring &image, unsigned colorError);

// Variables of the running frame by name (any case).
bool ReadVarText(Context *c, const std::string &name, std::wstring &out, bool *defined = nullptr);
bool ReadVarInt(Context *c, const std::string &name, int32_t &out, bool *defined = nullptr);
bool WriteVarText(Context *c, const std::string &name, const std::wstring &text, bool wide);
bool WriteVarInt(Context *c, const std::string &name, int32_t i);

std::string Narrow(const std::wstring &w);
std::wstring Widen(std::string_view s);
bool ParseInt(std::wstring_view s, int32_t &out);  // whole text a decimal number (blanks around allowed)
std::wstring Trim(std::wstring_view s);

}  // namespace vorel::dlg
