// The actions that reach beyond the engine's process: ending the session,
// restarting or powering off the system, suspending it, setting the clock,
// scheduling file moves at the next restart, renaming the computer and
// changing the desktop's wallpaper. They go
// through one interface so that a test can put a recorder in their place:
// under Wine the real shut-down ends every process of the prefix.
#pragma once
#include <windows.h>

namespace vorel {

class SystemActions {
public:
    virtual ~SystemActions() = default;
    // Each returns 0 on success, else the Windows error.
    virtual DWORD EnablePrivilege(const wchar_t *name) = 0;
    virtual DWORD EndSession(UINT how) = 0;  // ExitWindowsEx flags
    virtual DWORD SetPowerState(bool suspend, bool force) = 0;
    virtual DWORD SetLocalTime(const SYSTEMTIME &t) = 0;
    virtual DWORD MoveAtRestart(const wchar_t *from, const wchar_t *to) = 0;  // to: nullptr deletes
    // The computer's name of one physical kind (NetBIOS name, DNS host
    // name or DNS domain), from the next restart on. A replacement that
    // does not override it refuses.
    virtual DWORD SetComputerName(COMPUTER_NAME_FORMAT type, const wchar_t *name) {
        (void)type;
        (void)name;
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    // The desktop's wallpaper (a full path; "" for none), tiled or centred.
    virtual DWORD SetWallpaper(const wchar_t *file, bool tiled) {
        (void)file;
        (void)tiled;
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
};

SystemActions &CurrentSystemActions();
// Puts `actions` in place (nullptr: the real ones again); returns the one
// that was in place.
SystemActions *ReplaceSystemActions(SystemActions *actions);

}  // namespace vorel
