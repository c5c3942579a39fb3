// The environment of the engine's process: reading, setting and listing
// its variables. Programs the engine starts inherit it, so a variable set
// here is seen by every program started afterwards. The work is done in
// UTF-16; results come back in the call's form.
#include "kit.h"
#include "files.h"
#include <string>

namespace vorel {

using files::SetWResult;
using files::WArg;

namespace {

// A name the system can hold: not blank, and no "=" after its first
// character (a leading "=" marks the per-drive folders the system keeps).
bool ValidName(const std::wstring &name) { return !name.empty() && name.find(L'=', 1) == std::wstring::npos; }

// Environment(name): the variable's value; "" when it is not set.
void EnvironmentFn(Call &k) {
    std::wstring name = WArg(k, 1);
    if (!ValidName(name)) return k.ArgFail(1, msg::EnvironmentBadName);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(0);
        DWORD n = GetEnvironmentVariableW(name.c_str(), value.data(), (DWORD)value.size());
        if (n == 0) {
            value.clear();
            break;
        }
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.assign(n, L'\0');  // n counts the terminator when the room was short
    }
    SetWResult(k, value);
}

// EnvironSet(name, value): sets the variable; an empty value removes it.
// 1 on success.
void EnvironSetFn(Call &k) {
    std::wstring name = WArg(k, 1), value = WArg(k, 2);
    if (!ValidName(name)) return k.ArgFail(1, msg::EnvironSetBadName);
    if (value.empty()) {
        // Removing a variable that is not set is no failure.
        if (!SetEnvironmentVariableW(name.c_str(), nullptr) && GetLastError() != ERROR_ENVVAR_NOT_FOUND)
            return k.Fail(msg::EnvironSetFailed);
        return k.SetInt(1);
    }
    // The system holds values of up to 32767 characters with the terminator.
    if (value.size() > 32766 || !SetEnvironmentVariableW(name.c_str(), value.c_str()))
        return k.Fail(msg::EnvironSetFailed);
    k.SetInt(1);
}

// EnvItemize(): the names of the variables, tab-delimited, in the system's
// order; the hidden per-drive entries ("=C:") are left out.
void EnvItemizeFn(Call &k) {
    std::wstring out;
    wchar_t *block = GetEnvironmentStringsW();
    if (block) {
        for (const wchar_t *p = block; *p; p += wcslen(p) + 1) {
            if (*p == L'=') continue;
            const wchar_t *eq = wcschr(p + 1, L'=');
            out.append(p, eq ? (size_t)(eq - p) : wcslen(p));
            out += L'\t';
        }
        FreeEnvironmentStringsW(block);
    }
    if (!out.empty()) out.pop_back();
    SetWResult(k, out);
}

const FamilyRow kRows[] = {
    {kw::environment, EnvironmentFn, kLendsArguments},
    {kw::environset, EnvironSetFn, kLendsArguments},
    {kw::envitemize, EnvItemizeFn},
};

}  // namespace

VOREL_FAMILY(environment, FamilyDef("environment").Rows(kRows));

}  // namespace vorel
