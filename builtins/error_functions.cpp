// Functions that steer errors: ErrorMode, LastError, ErrorEvent, and the
// engine-control requests of IntControl that belong to the error model
// (38 background mode, 72 and 73 handlers, 79 user errors, 87 errors
// inside `execute`).
#include "dispatch.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "registry.h"
#include "routines.h"
#include "values.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

namespace {

// The error set for any request number the switch in IntControlFn does not handle.
constexpr unsigned kIntControlBadOpcode = 3171;

// Any mode other than 0 or 1, negatives included, is stored as 2. The answer is the mode in force
// before the call, so a script can put it back.
void ErrorModeFn(Context *c, int, int, VorelValue *args, VorelValue &result, bool) {
    int old = c->errorMode;
    int mode = args[1].v.i;
    c->errorMode = mode == 0 ? 0 : mode == 1 ? 1 : 2;
    ValueSetInt(c, result, old);
}

// For the extender codes and the relayed range, the stored code stands for another error, so the
// answer is realCode instead. Both fields are cleared after reading, so each recorded error is
// answered once.
void LastErrorFn(Context *c, int, int, VorelValue *, VorelValue &result, bool) {
    unsigned code = (unsigned)c->lastError;
    bool relay = code == msg::ExtenderMinorError || code == msg::ExtenderModerateError ||
                 code == msg::ExtenderSevereError ||
                 (code >= msg::CodeRelayedExecute && code <= msg::CodeRelayedUserError);
    ValueSetInt(c, result, relay ? c->realCode : (int32_t)code);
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
    default: SetError(c, msg::ErrorEventBadSeverity); return;
    }
    // Severity is checked before the code, so a call with both wrong reports only the bad
    // severity.
    if (code < 7000 || code > 7999) {
        SetError(c, msg::ErrorEventBadCode);
        return;
    }
    // realCode and the message are stored before either path is taken. snprintf cuts a message
    // longer than the buffer.
    c->realCode = code;
    snprintf(c->userMessage, sizeof c->userMessage, "%s", message);
    // For example, severity -1 with errorMode 0 sets UserErrorMinor and returns. Any armed error
    // handler (nonzero mode) defers every severity.
    if ((sevCode == msg::UserErrorMinor && c->errorMode == 0) || c->errorHandlerMode != 0) {
        // Left to the statement driver: the handler, or the silent path.
        SetError(c, sevCode);
        return;
    }
    // Shown at once; the driver then stops, or goes on when the user chose to.
    bool continued = false;
    ReportUserError(c, sevCode, code, c->userMessage, &continued);
    // c->error is written directly with the relayed code here, and pendingContinue carries the
    // choice returned by ReportUserError.
    c->error = msg::CodeRelayedUserError;
    c->pendingContinue = continued ? 1 : 0;
}

void ErrorEventFn(Context *c, int, int, VorelValue *args, VorelValue &result, bool) {
    // The result is set to 0 after the raise, even when the severity or code was refused.
    RaiseUserError(c, args[1].v.i, args[2].v.i, HeapStr(c, args[3].v.str));
    ValueSetInt(c, result, 0);
}

// Parameters of IntControl arrive as strings; each also reads as a decimal
// integer (0 when it is not a number).
int32_t ParamInt(Context *c, int argc, VorelValue *args, int n) {
    // A missing parameter reads as 0 without touching args. Text that ParseIntText rejects also
    // gives 0, so "abc" and "0" look the same.
    if (n > argc) return 0;
    int32_t i;
    return ParseIntText(HeapStr(c, args[n].v.str), &i) ? i : 0;
}
const char *ParamText(Context *c, int argc, VorelValue *args, int n) {
    return n > argc ? "" : HeapStr(c, args[n].v.str);
}

void SetResultText(Context *c, VorelValue &result, const std::string &s) { ValueSetString(c, result, s.data(), s.size()); }

// IntControl 72 and 73: arm a cancel or error handler.
std::string ArmHandler(Context *c, int argc, VorelValue *args, int8_t &mode, char *name) {
    // The old mode is taken as text before any change. Parameter 3 equal to 1 clears the extra
    // information. A mode outside 0-3 changes nothing but still answers the old mode. Only mode 3
    // copies parameter 4 as the name.
    std::string old = std::to_string(mode);
    int32_t m = ParamInt(c, argc, args, 2);
    if (ParamInt(c, argc, args, 3) == 1) ClearExtraInfo(c);
    if (m >= 0 && m <= 3) {
        mode = (int8_t)m;
        if (m == 3) snprintf(name, kNameMax + 1, "%s", ParamText(c, argc, args, 4));
    }
    return old;
}

void IntControlFn(Context *c, int, int argc, VorelValue *args, VorelValue &result, bool) {
    // args[1] holds the request number as an integer. The request's own parameters start at
    // args[2] and arrive as text.
    int32_t request = args[1].v.i;
    switch (request) {
    case 38: {
        std::string old = std::to_string(c->background ? 1 : 0);
        int32_t flag = ParamInt(c, argc, args, 2);
        if (flag == 0 || flag == 1) c->background = (uint8_t)flag;
        // The log path changes only when parameter 3 is present and not empty, so passing "" keeps
        // the previous log.
        if (argc >= 3 && *ParamText(c, argc, args, 3))
            snprintf(c->backgroundLog, sizeof c->backgroundLog, "%s", ParamText(c, argc, args, 3));
        SetResultText(c, result, old);
        return;
    }
    case 72:
        SetResultText(c, result, ArmHandler(c, argc, args, c->cancelHandlerMode, c->cancelHandlerName));
        return;
    case 73:
        SetResultText(c, result, ArmHandler(c, argc, args, c->errorHandlerMode, c->errorHandlerName));
        return;
    case 79:
        // The answer "1" is set before the raise, so it stands even when the severity or code is
        // refused.
        SetResultText(c, result, "1");
        RaiseUserError(c, ParamInt(c, argc, args, 2), ParamInt(c, argc, args, 3), ParamText(c, argc, args, 4));
        return;
    case 78: {
        // Discards every routine; refused while one runs.
        if (c->routineDepth > 0) {
            SetError(c, msg::IntControl78InUdf);
            return;
        }
        // Routines with a body are counted before FreeRoutines runs, so the answer is how many
        // were defined. runningUdf then points back at kMainScript.
        int freed = 0;
        for (int i = 0; c->udfs && i < c->udfCount; ++i)
            if (c->udfs[i].body) ++freed;
        FreeRoutines(c);
        c->runningUdf = kMainScript;
        SetResultText(c, result, std::to_string(freed));
        return;
    }
    case 87: {
        std::string old = std::to_string(c->executeMode);
        int32_t m = ParamInt(c, argc, args, 2);
        // A value outside 0-2 leaves the mode unchanged, but the old mode is still answered.
        if (m >= 0 && m <= 2) c->executeMode = m;
        SetResultText(c, result, old);
        return;
    }
    default:
        // The result is left unset here.
        SetError(c, kIntControlBadOpcode);
        return;
    }
}

}  // namespace

// Rows pairing keyword identifiers with their handlers, handed to VOREL_BUILTIN_FAMILY below.
const BuiltinEntry kErrorFunctions[] = {
    {kw::errormode, ErrorModeFn},
    {kw::lasterror, LastErrorFn},
    {kw::errorevent, ErrorEventFn},
    {kw::intcontrol, IntControlFn},
};

VOREL_BUILTIN_FAMILY(errors, kErrorFunctions);

}  // namespace vorel
