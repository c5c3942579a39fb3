// More system information: the network providers, the system's user
// settings (SystemParametersInfo), the kind of a program file, and the
// engine's About box. Work is done in UTF-16; results come back in the
// call's form.
#include "kit.h"
#include "console.h"
#include "files.h"
#include "pump.h"
#include "../resources/resource.h"
#include <cstdio>
#include <string>
#include <vector>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

// --- NetInfo

std::wstring RegText(HKEY root, const std::wstring &key, const wchar_t *value) {
    wchar_t buf[1024];
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    LONG r = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    buf[size / sizeof(wchar_t)] = 0;
    return buf;
}

// The display names of the network providers, in the system's order: the
// services listed in the provider order, each named by its provider key.
std::vector<std::wstring> NetworkProviders() {
    std::vector<std::wstring> names;
    std::wstring order = RegText(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order",
                                 L"ProviderOrder");
    size_t start = 0;
    while (start <= order.size()) {
        size_t comma = order.find(L',', start);
        std::wstring service = order.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        start = comma == std::wstring::npos ? order.size() + 1 : comma + 1;
        while (!service.empty() && service.front() == L' ') service.erase(0, 1);
        while (!service.empty() && service.back() == L' ') service.pop_back();
        if (service.empty()) continue;
        std::wstring name = RegText(HKEY_LOCAL_MACHINE,
                                    L"SYSTEM\\CurrentControlSet\\Services\\" + service + L"\\NetworkProvider", L"Name");
        names.push_back(name.empty() ? service : name);
    }
    return names;
}

// NetInfo(request): 0 the first (primary) network provider, 1 all of them,
// tab-delimited; "" when there is none.
void NetInfoFn(Call &k) {
    int32_t request = k.Int(1);
    if (request != 0 && request != 1) return k.ArgFail(1, msg::NetInfoBadRequest);
    std::vector<std::wstring> names = NetworkProviders();
    std::wstring out;
    for (const auto &n : names) {
        if (!out.empty()) out += L'\t';
        out += n;
        if (request == 0) break;
    }
    SetWResult(k, out);
}

// --- SysParamInfo

// How an action passes its value: the forms the function accepts. Any other
// action is refused, so that no action can make the system write through a
// pointer the engine did not give it.
enum class Spi {
    GetInt,        // the setting as an integer, read into an int
    GetSpacing,    // icon spacing: uiParam 0 and an int to read it into
    GetTriple,     // three ints, "a b c"
    GetRect,       // a rectangle, "left top right bottom"
    GetText,       // a path of up to MAX_PATH characters
    SetByUi,       // the value in uiParam
    SetByPv,       // the value in pvParam itself
};

struct SpiRow {
    UINT action;
    Spi form;
};

constexpr SpiRow kSpiRows[] = {
    {SPI_GETBEEP, Spi::GetInt},
    {SPI_SETBEEP, Spi::SetByUi},
    {SPI_GETMOUSE, Spi::GetTriple},
    {SPI_GETBORDER, Spi::GetInt},
    {SPI_GETKEYBOARDSPEED, Spi::GetInt},
    {SPI_SETKEYBOARDSPEED, Spi::SetByUi},
    {SPI_ICONHORIZONTALSPACING, Spi::GetSpacing},
    {SPI_GETSCREENSAVETIMEOUT, Spi::GetInt},
    {SPI_SETSCREENSAVETIMEOUT, Spi::SetByUi},
    {SPI_GETSCREENSAVEACTIVE, Spi::GetInt},
    {SPI_SETSCREENSAVEACTIVE, Spi::SetByUi},
    {SPI_GETKEYBOARDDELAY, Spi::GetInt},
    {SPI_SETKEYBOARDDELAY, Spi::SetByUi},
    {SPI_ICONVERTICALSPACING, Spi::GetSpacing},
    {SPI_GETICONTITLEWRAP, Spi::GetInt},
    {SPI_SETICONTITLEWRAP, Spi::SetByUi},
    {SPI_GETMENUDROPALIGNMENT, Spi::GetInt},
    {SPI_SETDOUBLECLKWIDTH, Spi::SetByUi},
    {SPI_SETDOUBLECLKHEIGHT, Spi::SetByUi},
    {SPI_SETDOUBLECLICKTIME, Spi::SetByUi},
    {SPI_SETMOUSEBUTTONSWAP, Spi::SetByUi},
    {SPI_SETDRAGFULLWINDOWS, Spi::SetByUi},
    {SPI_GETDRAGFULLWINDOWS, Spi::GetInt},
    {SPI_GETWORKAREA, Spi::GetRect},
    {SPI_GETSHOWSOUNDS, Spi::GetInt},
    {SPI_SETSHOWSOUNDS, Spi::SetByUi},
    {SPI_GETKEYBOARDPREF, Spi::GetInt},
    {SPI_GETSCREENREADER, Spi::GetInt},
    {SPI_GETFONTSMOOTHING, Spi::GetInt},
    {SPI_SETFONTSMOOTHING, Spi::SetByUi},
    {SPI_GETLOWPOWERACTIVE, Spi::GetInt},
    {SPI_GETPOWEROFFACTIVE, Spi::GetInt},
    {SPI_GETMOUSETRAILS, Spi::GetInt},
    {SPI_GETSNAPTODEFBUTTON, Spi::GetInt},
    {SPI_SETSNAPTODEFBUTTON, Spi::SetByUi},
    {SPI_GETMOUSEHOVERWIDTH, Spi::GetInt},
    {SPI_SETMOUSEHOVERWIDTH, Spi::SetByUi},
    {SPI_GETMOUSEHOVERHEIGHT, Spi::GetInt},
    {SPI_SETMOUSEHOVERHEIGHT, Spi::SetByUi},
    {SPI_GETMOUSEHOVERTIME, Spi::GetInt},
    {SPI_SETMOUSEHOVERTIME, Spi::SetByUi},
    {SPI_GETWHEELSCROLLLINES, Spi::GetInt},
    {SPI_SETWHEELSCROLLLINES, Spi::SetByUi},
    {SPI_GETMENUSHOWDELAY, Spi::GetInt},
    {SPI_SETMENUSHOWDELAY, Spi::SetByUi},
    {SPI_GETMOUSESPEED, Spi::GetInt},
    {SPI_SETMOUSESPEED, Spi::SetByPv},
    {SPI_GETSCREENSAVERRUNNING, Spi::GetInt},
    {SPI_GETDESKWALLPAPER, Spi::GetText},
    {SPI_GETACTIVEWINDOWTRACKING, Spi::GetInt},
    {SPI_SETACTIVEWINDOWTRACKING, Spi::SetByPv},
    {SPI_GETCARETWIDTH, Spi::GetInt},
    {SPI_SETCARETWIDTH, Spi::SetByPv},
    {SPI_GETFOCUSBORDERWIDTH, Spi::GetInt},
    {SPI_SETFOCUSBORDERWIDTH, Spi::SetByPv},
    {SPI_GETFOCUSBORDERHEIGHT, Spi::GetInt},
    {SPI_SETFOCUSBORDERHEIGHT, Spi::SetByPv},
};

// SysParamInfo(action, value, flags): reads (GET actions; the value is not
// used) or changes (SET actions; the value is the new setting) one of the
// system's user settings. Flags: 1 keep the change in the user's profile,
// 2 tell every window about it, 3 both; 0 for the session only.
void SysParamInfoFn(Call &k) {
    UINT action = (UINT)k.Int(1);
    int32_t flags = k.Int(3);
    const SpiRow *row = nullptr;
    for (const auto &r : kSpiRows)
        if (r.action == action) row = &r;
    if (!row) return k.ArgFail(1, msg::SysParamBadAction);
    if (flags < 0 || flags > (SPIF_UPDATEINIFILE | SPIF_SENDCHANGE)) return k.ArgFail(3, msg::InvalidFlags);
    wchar_t text[MAX_PATH + 1] = {};
    int ints[3] = {};
    RECT rc{};
    BOOL ok = FALSE;
    switch (row->form) {
    case Spi::GetInt: ok = SystemParametersInfoW(action, 0, &ints[0], 0); break;
    case Spi::GetSpacing: ok = SystemParametersInfoW(action, 0, &ints[0], 0); break;
    case Spi::GetTriple: ok = SystemParametersInfoW(action, 0, ints, 0); break;
    case Spi::GetRect: ok = SystemParametersInfoW(action, 0, &rc, 0); break;
    case Spi::GetText: ok = SystemParametersInfoW(action, MAX_PATH, text, 0); break;
    case Spi::SetByUi:
    case Spi::SetByPv: {
        int32_t value = 0;
        if (!k.AsInt(2, value)) return;
        ok = row->form == Spi::SetByUi
                 ? SystemParametersInfoW(action, (UINT)value, nullptr, (UINT)flags)
                 : SystemParametersInfoW(action, 0, reinterpret_cast<void *>((intptr_t)value), (UINT)flags);
        if (!ok) return k.Fail(msg::SysParamFailed);
        return k.SetInt(1);
    }
    }
    if (!ok) return k.Fail(msg::SysParamFailed);
    wchar_t buf[64];
    switch (row->form) {
    case Spi::GetTriple:
        swprintf(buf, 64, L"%d %d %d", ints[0], ints[1], ints[2]);
        SetWResult(k, buf);
        break;
    case Spi::GetRect:
        swprintf(buf, 64, L"%ld %ld %ld %ld", rc.left, rc.top, rc.right, rc.bottom);
        SetWResult(k, buf);
        break;
    case Spi::GetText:
        text[MAX_PATH] = 0;
        SetWResult(k, text);
        break;
    default: k.SetInt(ints[0]); break;
    }
}

// --- ExeTypeInfo

// What ExeTypeInfo reports.
enum ExeType : int32_t {
    kNotProgram = 0,     // no program header
    kDosProgram = 1,     // an MS-DOS program
    kWin16Program = 2,   // a 16-bit Windows program or library (NE)
    kWindowsGui = 3,     // a 32- or 64-bit Windows program with windows (PE)
    kWindowsConsole = 4, // a 32- or 64-bit Windows console program (PE)
    kWindowsOther = 5,   // another PE subsystem (native, EFI, ...)
    kVirtualDriver = 6,  // a linear executable (LE/LX)
};

bool ReadAt(HANDLE f, DWORD offset, void *buf, DWORD size) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    DWORD got = 0;
    return SetFilePointerEx(f, at, nullptr, FILE_BEGIN) && ReadFile(f, buf, size, &got, nullptr) && got == size;
}

// The kind of program in the file, from its headers: the MS-DOS header
// first, then the header it points to (at e_lfanew) when that lies inside
// the file.
int32_t ProgramKind(HANDLE f) {
    IMAGE_DOS_HEADER dos{};
    uint16_t magic = 0;
    if (!ReadAt(f, 0, &magic, 2) || magic != IMAGE_DOS_SIGNATURE) return kNotProgram;
    if (!ReadAt(f, 0, &dos, sizeof dos)) return kDosProgram;  // too short for more than a DOS stub
    LARGE_INTEGER size{};
    GetFileSizeEx(f, &size);
    DWORD next = (DWORD)dos.e_lfanew;
    if (dos.e_lfanew <= 0 || (uint64_t)next + 2 > (uint64_t)size.QuadPart) return kDosProgram;
    uint8_t sig[4] = {};
    if (!ReadAt(f, next, sig, 2)) return kDosProgram;
    if (sig[0] == 'N' && sig[1] == 'E') return kWin16Program;
    if (sig[0] == 'L' && (sig[1] == 'E' || sig[1] == 'X')) return kVirtualDriver;
    if (sig[0] != 'P' || sig[1] != 'E' || !ReadAt(f, next, sig, 4) || sig[2] || sig[3]) return kDosProgram;
    // The subsystem lies at the same offset of the optional header in the
    // 32- and 64-bit forms.
    uint16_t subsystem = 0;
    DWORD at = next + 4 + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem);
    if (!ReadAt(f, at, &subsystem, 2)) return kDosProgram;
    switch (subsystem) {
    case IMAGE_SUBSYSTEM_WINDOWS_GUI:
    case IMAGE_SUBSYSTEM_WINDOWS_CE_GUI: return kWindowsGui;
    case IMAGE_SUBSYSTEM_WINDOWS_CUI: return kWindowsConsole;
    default: return kWindowsOther;
    }
}

// ExeTypeInfo(file): the kind of program the file holds (see ExeType).
void ExeTypeInfoFn(Call &k) {
    std::wstring name = WArg(k, 1);
    HANDLE f = name.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return k.Fail(msg::ExeTypeUnreadable);
    int32_t kind = ProgramKind(f);
    CloseHandle(f);
    k.SetInt(kind);
}

// --- About

// About(): a box naming the language and the engine's version; returns 1.
void AboutFn(Call &k) {
    Context *c = k.c;
    // The product name is the host's, in the engine's code page.
    std::wstring title = L"About " + (c->productName[0] ? files::ToWide(c, c->productName) : std::wstring(L"Vorel"));
    const wchar_t *text = L"Vorel language version " VOREL_VERSION_TEXT "\nEngine library vorelrt";
    if (Unattended(c)) {
        ConsoleBox(c, Utf8(title.c_str()), Utf8(text), "");
    } else {
        MessageBoxW(c->ownerWindow, text, title.c_str(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TASKMODAL);
        WaitWithPump(c, 20);
    }
    k.SetInt(1);
}

const FamilyRow kRows[] = {
    {kw::netinfo, NetInfoFn},
    {kw::sysparaminfo, SysParamInfoFn},
    {kw::exetypeinfo, ExeTypeInfoFn, kLendsArguments},
    {kw::about, AboutFn},
};

}  // namespace

VOREL_FAMILY(system_queries, FamilyDef("system_queries").Rows(kRows));

}  // namespace vorel
