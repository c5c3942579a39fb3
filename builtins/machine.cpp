// Functions that change the machine rather than the engine's process:
// renaming the computer, ending the session and setting the desktop's
// wallpaper. The changes themselves go through SystemActions, so that a
// test can put a recorder in their place.
#include "kit.h"
#include "files.h"
#include "system_actions.h"

#include <string>

namespace vorel {

using files::WArg;

namespace {

bool IsAsciiAlnum(wchar_t ch) {
    return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9');
}

// One label of a host name: 1 to `max` letters, digits and hyphens, not
// beginning or ending with a hyphen.
bool ValidLabel(std::wstring_view s, size_t max) {
    if (s.empty() || s.size() > max || s.front() == L'-' || s.back() == L'-') return false;
    for (wchar_t ch : s)
        if (!IsAsciiAlnum(ch) && ch != L'-') return false;
    return true;
}

// A DNS domain: dot-separated labels, 255 characters at most; "" leaves
// the computer without one.
bool ValidDomain(std::wstring_view s) {
    if (s.empty()) return true;
    if (s.size() > 255) return false;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find(L'.', start);
        if (!ValidLabel(s.substr(start, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - start), 63))
            return false;
        if (dot == std::wstring_view::npos) return true;
        start = dot + 1;
    }
}

// ComputerNameSet(name, type): sets one of the computer's names, from the
// next restart on; the type is that of ComputerNameGet (0 or 4 the NetBIOS
// name, 1 or 5 the DNS host name, 2 or 6 the DNS domain). 1 when the
// system took it.
void ComputerNameSetFn(Call &k) {
    std::wstring name = WArg(k, 1);
    int32_t type = k.Int(2);
    if (type < 0 || type > 6 || type == 3) return k.ArgFail(2, msg::ComputerNameSetBadType);
    COMPUTER_NAME_FORMAT physical = (COMPUTER_NAME_FORMAT)(type < 4 ? type + 4 : type);
    bool valid = physical == ComputerNamePhysicalNetBIOS     ? ValidLabel(name, 15)
                 : physical == ComputerNamePhysicalDnsHostname ? ValidLabel(name, 63)
                                                               : ValidDomain(name);
    if (!valid) return k.ArgFail(1, msg::ComputerNameSetBadName);
    if (CurrentSystemActions().SetComputerName(physical, name.c_str()) != 0) return k.Fail(msg::ComputerNameSetFailed);
    k.SetInt(1);
}

// EndSession(): logs the user off. 1 when the system accepted it (the
// script stops, as the session ends), 0 when it refused.
void EndSessionFn(Call &k) {
    if (CurrentSystemActions().EndSession(EWX_LOGOFF) != 0) return k.SetInt(0);
    k.SetInt(1);
    k.c->stopRequested = 1;
}

// Wallpaper(file, tile): shows the picture file on the desktop, tiled (1)
// or centred (0); "" removes the wallpaper. 1 when the system took it.
void WallpaperFn(Call &k) {
    std::wstring file = WArg(k, 1);
    int32_t tile = k.Int(2);
    if (tile != 0 && tile != 1) return k.ArgFail(2, msg::WallpaperBadStyle);
    std::wstring full;
    if (!file.empty()) {
        full = files::FullPath(file);
        if (full.empty() || files::HasWildcards(full) || !files::IsFile(full)) return k.ArgFail(1, msg::WallpaperNoFile);
    }
    if (CurrentSystemActions().SetWallpaper(full.c_str(), tile == 1) != 0) return k.Fail(msg::WallpaperFailed);
    k.SetInt(1);
}

const FamilyRow kRows[] = {
    {kw::computernameset, ComputerNameSetFn, kLendsArguments},
    {kw::endsession, EndSessionFn},
    {kw::wallpaper, WallpaperFn, kLendsArguments},
};

}  // namespace

VOREL_FAMILY(machine, FamilyDef("machine").Rows(kRows));

}  // namespace vorel
