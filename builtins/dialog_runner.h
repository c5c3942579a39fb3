// Running a dialog modally on the script's thread. Prompts, script dialogs
// and the step debugger all show their windows through this: the dialog is
// created modeless, owned by the host window, and a message loop runs here
// until the dialog ends, the window goes away or the run is stopped (a
// user break included). Nothing else of the engine runs meanwhile except
// what the dialog's own procedure starts.
#pragma once
#include "context.h"
#include <string>

namespace vorel::dlg {

// The window that owns the engine's dialogs (may be null).
HWND Owner(Context *c);

// Ends a dialog run by RunDialog: the loop returns `result`.
void End(HWND dialog, INT_PTR result);

// The result a run gives when the run was stopped or the window vanished.
constexpr INT_PTR kStopped = -2;

// Shows resource dialog `name` of vorelrt with `proc` (its WM_INITDIALOG
// receives `param`) and returns what End gave; -1 when the window could not
// be created, kStopped when the run was stopped or the window was closed
// without End (the caller treats both as a cancel).
INT_PTR RunResource(Context *c, const wchar_t *name, DLGPROC proc, LPARAM param);
// The same for an in-memory template.
INT_PTR RunTemplate(Context *c, const DLGTEMPLATE *tpl, DLGPROC proc, LPARAM param);
// The loop alone, for a dialog created by the caller (modeless, not shown
// yet: the loop shows it).
INT_PTR RunWindow(Context *c, HWND dialog);

// After a prompt: 20 ms of message processing, then the cursor as it was.
void AfterPrompt(Context *c);

// Window text helpers.
std::wstring GetText(HWND w);

// Dialog units to pixels by the system's dialog base units (X and widths by
// the average character width / 4, Y and heights by the height / 8).
int UnitsToPixelsX(int units);
int UnitsToPixelsY(int units);
int PixelsToUnitsX(int px);
int PixelsToUnitsY(int px);

}  // namespace vorel::dlg
