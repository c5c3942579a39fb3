// The error-model family: ErrorMode, LastError, ErrorEvent, and the
// IntControl requests of the error model (38 background mode, 72 and 73
// handlers, 79 user errors, 87 errors inside `execute`).
#include "kit.h"
#include "reporter.h"
#include "trace.h"
#include <cstdio>

namespace vorel {

namespace {

void ErrorModeFn(Call &k) {
    Context *c = k.c;
    int old = c->errorMode;
    int mode = k.Int(1);
    c->errorMode = mode == 0 ? 0 : mode == 1 ? 1 : 2;
    if (c->traceMode) TraceEvent(c, kTraceErrorMode);
    k.SetInt(old);
}

void LastErrorFn(Call &k) {
    Context *c = k.c;
    unsigned code = (unsigned)c->lastError;
    bool relay = code == msg::ExtenderMinorError || code == msg::ExtenderModerateError ||
                 code == msg::ExtenderSevereError ||
                 (code >= msg::CodeRelayedExecute && code <= msg::CodeRelayedUserError);
    k.SetInt(relay ? c->realCode : (int32_t)code);
    c->lastError = 0;
    c->realCode = 0;
}

// Raises a user-defined error: severity -1, -2 or -3, code 7000-7999.
void RaiseUserError(Context *c, int severity, int code, const char *message) {
    unsigned sevCode;
    switch (severity) {
    case -1: sevCode = msg::UserErrorMinor; break;
    case -2: sevCode = msg::UserErrorModerate; break;
    case -3: sevCode = msg::UserErrorSevere; break;
    default: Fail(c, msg::ErrorEventBadSeverity); return;
    }
    if (code < 7000 || code > 7999) {
        Fail(c, msg::ErrorEventBadCode);
        return;
    }
    c->realCode = code;
    snprintf(c->userMessage, sizeof c->userMessage, "%s", message);
    if ((sevCode == msg::UserErrorMinor && c->errorMode == 0) || c->errorHandlerMode != 0) {
        // Left to the statement driver: the handler, or the silent path.
        Fail(c, sevCode);
        return;
    }
    // Shown at once; the driver then stops, or goes on when the user chose to.
    bool continued = false;
    ReportUserError(c, sevCode, code, c->userMessage, &continued);
    c->error = msg::CodeRelayedUserError;
    c->pendingContinue = continued ? 1 : 0;
}

void ErrorEventFn(Call &k) { RaiseUserError(k.c, k.Int(1), k.Int(2), k.Chars(3)); }

// IntControl 72 and 73: arm a cancel or error handler; the answer is the
// previous mode.
void ArmHandler(Call &k, int8_t &mode, char *name) {
    int old = mode;
    int32_t m = RequestInt(k, 1);
    if (RequestInt(k, 2) == 1) ClearExtraInfo(k.c);
    if (m >= 0 && m <= 3) {
        mode = (int8_t)m;
        if (m == 3) snprintf(name, kNameMax + 1, "%s", RequestText(k, 3));
    }
    SetRequestAnswer(k, old);
}

void CancelHandlerRequest(Call &k) { ArmHandler(k, k.c->cancelHandlerMode, k.c->cancelHandlerName); }
void ErrorHandlerRequest(Call &k) { ArmHandler(k, k.c->errorHandlerMode, k.c->errorHandlerName); }

// IntControl 38: background mode (p1) and its log file (p2).
void BackgroundRequest(Call &k) {
    Context *c = k.c;
    int old = c->background ? 1 : 0;
    int32_t flag = RequestInt(k, 1);
    if (flag == 0 || flag == 1) c->background = (uint8_t)flag;
    if (*RequestText(k, 2)) snprintf(c->backgroundLog, sizeof c->backgroundLog, "%s", RequestText(k, 2));
    SetRequestAnswer(k, old);
}

// IntControl 79: a user-defined error, like ErrorEvent.
void UserErrorRequest(Call &k) {
    SetRequestAnswer(k, "1");
    RaiseUserError(k.c, RequestInt(k, 1), RequestInt(k, 2), RequestText(k, 3));
}

// IntControl 87: how errors inside `execute` are handled (0-2).
void ExecuteModeRequest(Call &k) {
    Context *c = k.c;
    int old = c->executeMode;
    int32_t m = RequestInt(k, 1);
    if (m >= 0 && m <= 2) c->executeMode = m;
    SetRequestAnswer(k, old);
}

const FamilyRow kRows[] = {
    {kw::errormode, ErrorModeFn},
    {kw::lasterror, LastErrorFn},
    {kw::errorevent, ErrorEventFn},
};

const ControlRow kControls[] = {
    {38, BackgroundRequest},
    {72, CancelHandlerRequest},
    {73, ErrorHandlerRequest},
    {79, UserErrorRequest},
    {87, ExecuteModeRequest},
};

}  // namespace

VOREL_FAMILY(errors, FamilyDef("errors").Rows(kRows).Controls(kControls));

}  // namespace vorel
