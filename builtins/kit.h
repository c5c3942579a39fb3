// The family kit: the one header a family of built-in functions includes
// first. It gives a built-in its call record (arguments already converted by
// their type codes, the result, the call's character form), the only ways
// to fail, a reader for functions that parse their own argument list, and
// the registration of the family: its table rows, the IntControl requests
// it owns and its start-of-run and termination hooks.
//
//   void StrLen(Call &k) { k.SetInt(...); }
//   template <class M> void StrSubT(Call &k, const M &m) { ... }   // both widths
//
//   const FamilyRow kRows[] = {
//       {kw::strlen, StrLen, kLendsArguments},
//       {kw::strsub, VOREL_BY_FORM(StrSubT), kLendsArguments},
//       {kw::strcat, StrCat, 0, msg::AllocLockFailed},  // its out-of-memory code
//   };
//   VOREL_FAMILY(strings, FamilyDef("strings").Rows(kRows));
//
// A family that keeps state across calls keeps it in its own part of the
// context and releases it in its termination hook.
#pragma once
#include "context.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "text_common.h"
#include "tokenizer.h"
#include "values.h"
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorel {

// ---------------------------------------------------------------------------
// Failing: a built-in sets an error only through Fail, FailOnce and ArgFail
// (errors.h), or the same members of its call record.


// ---------------------------------------------------------------------------
// The call record.

class Call {
public:
    Call(Context *context, int function, int count, VorelValue *arguments, VorelValue &res, bool wideForm)
        : c(context), id(function), argc(count), args(arguments), result(res), wide(wideForm) {}

    Context *const c;
    const int id;          // the function's keyword identifier
    const int argc;        // arguments given (1..argc)
    VorelValue *const args;
    VorelValue &result;    // preset to the integer 0
    const bool wide;       // the call's UTF-16 form

    bool Has(int n) const { return n >= 1 && n <= argc; }
    VorelValue &Arg(int n) const { return args[n]; }

    // Arguments converted to an integer (type code 0) or a float (code 5).
    int32_t Int(int n) const { return args[n].v.i; }
    int32_t OptInt(int n, int32_t missing) const { return Has(n) ? args[n].v.i : missing; }
    double Float(int n) const { return args[n].v.d; }

    // Arguments converted to a string of the width Ch.
    template <class Ch>
    std::basic_string_view<Ch> Text(int n) const {
        if constexpr (sizeof(Ch) == 1) {
            if (!args[n].v.str) return {};
            const char *s = HeapStr(c, args[n].v.str);
            return {s, text::UnitsLen(s)};
        } else {
            if (!args[n].v.wstr) return {};
            const wchar_t *s = HeapWStr(c, args[n].v.wstr);
            return {s, text::UnitsLen(s)};
        }
    }
    template <class Ch>
    std::basic_string_view<Ch> OptText(int n) const {
        return Has(n) ? Text<Ch>(n) : std::basic_string_view<Ch>();
    }
    // Terminated forms ("" for a missing argument).
    const char *Chars(int n) const { return Has(n) && args[n].v.str ? HeapStr(c, args[n].v.str) : ""; }
    const wchar_t *WChars(int n) const { return Has(n) && args[n].v.wstr ? HeapWStr(c, args[n].v.wstr) : L""; }

    // Converts argument n (of any type) in place; false with the error set.
    bool AsInt(int n, int32_t &out);
    bool AsAnsi(int n);
    bool AsWide(int n);

    // Results.
    void SetInt(int32_t i) const { ValueSetInt(c, result, i); }
    void SetFloat(double d) const { ValueSetFloat(c, result, d); }
    bool SetAnsi(const char *s, size_t len) const;  // 3096 on failure
    template <class Ch>
    Ch *NewText(size_t len) const {
        return text::NewResult<Ch>(c, result, len);
    }
    template <class Ch>
    bool SetText(std::basic_string_view<Ch> s) const {
        return text::SetResult<Ch>(c, result, s);
    }

    void Fail(unsigned code) const { vorel::Fail(c, code); }
    void FailOnce(unsigned code) const { vorel::FailOnce(c, code); }
    void ArgFail(int n, unsigned code) const { vorel::ArgFail(c, n, code); }
    bool Failed() const { return c->error != 0; }
    bool TokenIs(int keyword) const { return vorel::TokenIs(c, keyword); }
};

// IntControl requests: p1..p4 are arguments 2..5, given as strings; each
// also reads as a decimal integer (0 when it is not a number or missing).
int32_t RequestInt(const Call &k, int p);
const char *RequestText(const Call &k, int p);
// The answer of a request is always a string.
bool SetRequestAnswer(Call &k, const char *text);
bool SetRequestAnswer(Call &k, int32_t number);

// ---------------------------------------------------------------------------
// Functions that read their own argument list ("(" current on entry, ")"
// current on return): the values of the expressions between the commas.

class OwnArguments {
public:
    explicit OwnArguments(Call &k) : k_(k) {}
    ~OwnArguments();
    OwnArguments(const OwnArguments &) = delete;
    OwnArguments &operator=(const OwnArguments &) = delete;

    // Reads the list; anything but "," or ")" after an expression, and a
    // ")" after a comma, is `syntaxError`. `emptyOk`: "()" is a list of
    // none. `emptyItemOk`: a comma where an expression should start is left
    // to the expression evaluator to report, else it is `syntaxError` too.
    bool Read(unsigned syntaxError, bool emptyOk, bool emptyItemOk = false);
    size_t size() const { return items_.size(); }
    VorelValue &operator[](size_t i) { return items_[i]; }
    std::vector<VorelValue> &items() { return items_; }

private:
    Call &k_;
    std::vector<VorelValue> items_;
};

// ---------------------------------------------------------------------------
// Registration.

using BuiltinFn = void (*)(Call &);

enum RowFlags : uint8_t {
    // The function only reads its string arguments, runs no script code and
    // changes no variable: a string variable passed on its own is lent to
    // it instead of copied.
    kLendsArguments = 1,
};

struct FamilyRow {
    int id;
    BuiltinFn fn;
    uint8_t flags = 0;
    // The error of a call whose working memory cannot be had.
    uint16_t outOfMemory = msg::OutOfStringMemory;
};

// An IntControl request the family answers.
struct ControlRow {
    int request;
    BuiltinFn fn;
};

using ContextHook = void (*)(Context *);

struct FamilyDef {
    const char *name;
    const FamilyRow *rows = nullptr;
    size_t rowCount = 0;
    const ControlRow *controls = nullptr;
    size_t controlCount = 0;
    ContextHook init = nullptr;       // when the engine gets its defaults (mode 1)
    ContextHook runStart = nullptr;   // at the start of every run
    ContextHook terminate = nullptr;  // when the engine ends (mode 99)

    constexpr explicit FamilyDef(const char *n = nullptr) : name(n) {}
    template <size_t N>
    constexpr FamilyDef Rows(const FamilyRow (&r)[N]) const {
        FamilyDef d = *this;
        d.rows = r;
        d.rowCount = N;
        return d;
    }
    template <size_t N>
    constexpr FamilyDef Controls(const ControlRow (&r)[N]) const {
        FamilyDef d = *this;
        d.controls = r;
        d.controlCount = N;
        return d;
    }
    constexpr FamilyDef OnInit(ContextHook h) const {
        FamilyDef d = *this;
        d.init = h;
        return d;
    }
    constexpr FamilyDef OnRunStart(ContextHook h) const {
        FamilyDef d = *this;
        d.runStart = h;
        return d;
    }
    constexpr FamilyDef OnTerminate(ContextHook h) const {
        FamilyDef d = *this;
        d.terminate = h;
        return d;
    }
};

// Records a family while the module initialises, before any script runs.
// Two owners of one identifier or one request are a programming error: the
// first stays and the unit tests report the second (see dispatch.h).
size_t RegisterFamily(const FamilyDef &family);

// ---------------------------------------------------------------------------
// A family's own state: a plain struct kept in the context block, in room
// the family reserves while the module loads. It is all zero when the
// engine gets its defaults (mode 1), before the family's init hook runs.
//
//   struct FileTable { HANDLE slots[128]; };
//   FileTable &Files(Context *c) { return FamilyState<FileTable>(c); }

// Reserves `size` bytes; returns the offset in the family area.
size_t ReserveFamilyState(size_t size, size_t align);

template <class T>
struct FamilyStateSlot {
    static const size_t offset;
};
template <class T>
const size_t FamilyStateSlot<T>::offset = ReserveFamilyState(sizeof(T), alignof(T));

template <class T>
T &FamilyState(Context *c) {
    static_assert(std::is_trivially_copyable_v<T>, "family state is plain data, zero at the start");
    return *reinterpret_cast<T *>(c->familyState + FamilyStateSlot<T>::offset);
}

// ---------------------------------------------------------------------------
// One implementation for both widths: F<Narrow> and F<Wide> become one row.

template <void (*N)(Call &, const text::Narrow &), void (*W)(Call &, const text::Wide &)>
void ByForm(Call &k) {
    if (k.wide) W(k, text::WideModel());
    else N(k, text::NarrowModel(k.c));
}

}  // namespace vorel

#define VOREL_BY_FORM(f) (::vorel::ByForm<f<::vorel::text::Narrow>, f<::vorel::text::Wide>>)

#define VOREL_FAMILY(name, def) \
    [[maybe_unused]] static const size_t vorel_family_##name = ::vorel::RegisterFamily(def)
