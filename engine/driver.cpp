// The statement driver: after each statement it decides, in this order,
// whether a control code lets the run go on or stops it, whether a cancel
// goes to the script's cancel handler, whether an error goes to its error
// handler, and otherwise how the error is reported.
#include "driver.h"
#include "arrays.h"
#include "errors.h"
#include "heap.h"
#include "keyword_table.h"
#include "messages.h"
#include "msgids.h"
#include "calls.h"
#include "runloop.h"
#include "statement.h"
#include "values.h"
#include "variables.h"
#include "reporter.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

namespace {

enum Outcome { kStop = 0, kProceed = 1 };

bool IsRelayCode(unsigned code) {
    return code == msg::ExtenderMinorError || code == msg::ExtenderModerateError || code == msg::ExtenderSevereError ||
           (code >= msg::CodeRelayedExecute && code <= msg::CodeRelayedUserError);
}

bool IsUserCode(unsigned code) {
    return code == msg::UserErrorMinor || code == msg::UserErrorModerate || code == msg::UserErrorSevere;
}

// The file and routine the current line belongs to.
const char *CurrentFile(Context *c) {
    if (c->runningUdf != kMainScript && c->udfs && c->runningUdf < c->udfCount) return c->udfs[c->runningUdf].path;
    return c->scriptPath;
}
const char *CurrentRoutine(Context *c) {
    if (c->runningUdf != kMainScript && c->udfs && c->runningUdf < c->udfCount) return c->udfs[c->runningUdf].name;
    return "";
}

void SetNamed(Context *c, const char *name, const VorelValue &v) {
    char scoped[kNameMax + 8];
    ScopedVarName(c, name, scoped, sizeof scoped);
    uint16_t s = CreateVar(c, scoped, false);
    if (s != kNoSlot) AssignVar(c, s, v);
}

}  // namespace

void FillErrorVariables(Context *c, unsigned code, const char *line, bool cancel, bool named) {
    uint16_t err = c->error;
    c->error = 0;
    VorelValue items[12];
    for (auto &v : items) ValueClear(v);
    bool user = IsUserCode(code), relayed = IsRelayCode(code);
    ValueSetInt(c, items[0], (user || relayed) && c->realCode ? c->realCode : (int32_t)code);
    ValueSetString(c, items[1], line, strlen(line));
    ValueSetInt(c, items[2], (int32_t)c->lineStart);
    ValueSetString(c, items[3], c->assignName, strlen(c->assignName));
    const char *file = CurrentFile(c);
    ValueSetString(c, items[4], file, strlen(file));
    std::string text = cancel ? "Cancel" : (user || relayed) && c->userMessage[0] ? c->userMessage : Message(c, code);
    ValueSetString(c, items[5], text.data(), text.size());
    const char *extra = cancel ? "User pressed Cancel" : c->extraInfo;
    ValueSetString(c, items[6], extra, strlen(extra));
    const char *routine = CurrentRoutine(c);
    ValueSetString(c, items[7], routine, strlen(routine));
    int lineNo = LineNumberAt(c, c->lineStart);
    ValueSetInt(c, items[8], lineNo);
    ValueSetInt(c, items[9], lineNo);
    ValueSetInt(c, items[10], 0);
    ValueSetInt(c, items[11], 0);

    static const char *const kNames[12] = {nullptr,
                                           "skerrorhandlerline",
                                           "skerrorhandleroffset",
                                           "skerrorhandlerassignment",
                                           "skerrorhandlerfile",
                                           "skerrortextstring",
                                           "skerroradditionalinfo",
                                           "skerrorinsegment",
                                           "skerrorhandlerlinenumber",
                                           nullptr,
                                           nullptr,
                                           nullptr};
    VorelValue arr;
    ValueClear(arr);
    int32_t size = 12;
    if (CreateArray(c, arr, &size, 1, 0) > 0) {
        for (uint32_t i = 0; i < 12; ++i) ArraySetElement(c, arr.v.str, i, items[i]);
        SetNamed(c, "skerrorarray", arr);
    }
    ValueRelease(c, arr);
    if (named)
        for (int i = 0; i < 12; ++i)
            if (kNames[i]) SetNamed(c, kNames[i], items[i]);
    for (auto &v : items) ValueRelease(c, v);
    c->error = err;
}

// Calls the handler function `name` with the array skerrorarray. Returns
// -1 when it cannot be called (the error then takes its normal course),
// else the bits of its result: 1 keep armed, 2 end the run; 4 is added
// when the call itself failed.
int CallHandlerFunction(Context *c, const char *name) {
    if (!((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) return -1;
    if (!c->udfs) return -1;
    int index = -1;
    for (int i = 0; i < c->udfCount; ++i)
        if (_stricmp(c->udfs[i].name, name) == 0) { index = i; break; }
    if (index < 0 || c->udfs[index].paramCount != 1) return -1;
    char arrayName[kNameMax + 8];
    ScopedVarName(c, "skerrorarray", arrayName, sizeof arrayName);
    uint16_t s = LookupVar(c, arrayName);
    if (s == kNoSlot) return -1;
    VorelValue args[2], result;
    ValueClear(args[0]);
    ValueClear(result);
    if (!ReadVar(c, s, args[1])) return -1;
    uint16_t saved = c->error;
    c->error = 0;
    int ok = CallRoutine(c, index, result, args, 1, kCallHandler);
    ValueRelease(c, args[1]);
    int bits = 0;
    if (ok && ToInt(c, result, true)) bits = result.v.i & 3;
    ValueRelease(c, result);
    if (!ok || (c->error && c->error != msg::CodeExit)) bits |= 4;
    if (c->error == msg::CodeExit) {
        ValueRelease(c, result);
        return 8;  // the handler ended the run
    }
    c->error = saved;
    return bits;
}

namespace {

int Stop(Context *c, unsigned code) {
    c->finalError = (int32_t)code;
    c->error = 0;
    return kStop;
}

int Proceed(Context *c) {
    c->error = 0;
    return kProceed;
}

// The handler function (mode 3) for an error or a cancel: fills the error
// variables, calls it and decides. Returns -1 when it could not be called
// and the error takes its normal course, else the outcome.
int FunctionHandler(Context *c, const char *line, unsigned code, bool cancel) {
    if (cancel) {
        FillErrorVariables(c, msg::UserCancel, line, true, false);
        int bits = CallHandlerFunction(c, c->cancelHandlerName);
        if (bits == 8) return Stop(c, msg::CodeExit);
        if (bits >= 0) {
            if (!(bits & 1)) c->cancelHandlerMode = 0;
            if (bits & 2) return Stop(c, msg::UserCancel);
            if (!(bits & 4)) return Proceed(c);
        }
        return Stop(c, msg::UserCancel);
    }
    c->lastError = (int32_t)code;
    FillErrorVariables(c, code, line, false, false);
    int bits = CallHandlerFunction(c, c->errorHandlerName);
    if (bits == 8) return Stop(c, msg::CodeExit);
    if (bits < 0) return -1;
    if (!(bits & 1)) c->errorHandlerMode = 0;
    if (bits & 4) {
        c->error = (uint16_t)code;
        return Stop(c, code);
    }
    if (bits & 2) return Stop(c, code);
    return Proceed(c);
}

int CancelHandling(Context *c, const char *line) {
    int mode = c->cancelHandlerMode;
    if (mode == 3) return FunctionHandler(c, line, msg::UserCancel, true);
    if (mode == 0) return Stop(c, msg::UserCancel);
    if (mode == 2 && !PushGosubFrame(c, c->readPos)) {
        c->error = msg::CancelHandlerNesting;
        return -1;  // reported as an error
    }
    FillErrorVariables(c, msg::UserCancel, line, true, true);
    if (mode != -1) c->cancelHandlerMode = 0;
    c->error = 0;
    if (LabelJump(c, "CANCEL")) return Proceed(c);
    c->error = 0;
    if (mode == 2) PopFrame(c);
    return Stop(c, msg::UserCancel);
}

// Returns kProceed when a handler took the error, -1 when it stands.
int ErrorHandling(Context *c, const char *line, unsigned code) {
    int mode = c->errorHandlerMode;
    if (mode <= 0) return -1;
    if (mode == 3) return FunctionHandler(c, line, code, false);
    if (mode == 2 && !PushGosubFrame(c, c->readPos)) {
        c->error = msg::ErrorHandlerNesting;
        return -1;
    }
    c->lastError = (int32_t)code;
    FillErrorVariables(c, code, line, false, true);
    if (mode == 1 && c->structDepth) {
        StructFrame &top = c->structs[c->structDepth - 1];
        if (top.kind == kFrameIfThen || top.kind == kFrameIfElse || top.kind == kw::switch_) top.state = FS_RUNNING;
    }
    c->errorHandlerMode = 0;
    c->error = 0;
    if (LabelJump(c, "SKERRORHANDLER")) return Proceed(c);
    // No such label: the error is reported as if no handler were armed, and
    // a GoSub frame pushed for it goes again.
    if (mode == 2) PopFrame(c);
    c->error = (uint16_t)code;
    return -1;
}

}  // namespace

bool HandlerReplacement(Context *c, VorelValue &out) {
    unsigned code = c->error;
    bool cancel = code == msg::UserCancel;
    if (!code || (!cancel && code >= 9000)) return false;
    if ((cancel ? c->cancelHandlerMode : c->errorHandlerMode) != 3) return false;
    int r = FunctionHandler(c, c->line, code, cancel);
    if (r < 0) return false;  // not called: the error stands for the driver
    if (r == kStop) {
        // Unwind with the code the run ends with; the driver only stops.
        c->error = (uint16_t)c->finalError;
        c->handlerStopped = 1;
        return false;
    }
    // Element 11 of skerrorarray, as the handler left it, replaces the
    // value the right side could not give; an empty string counts as 0.
    VorelValue v;
    ValueClear(v);
    char arrayName[kNameMax + 8];
    ScopedVarName(c, "skerrorarray", arrayName, sizeof arrayName);
    uint16_t s = LookupVar(c, arrayName);
    if (s != kNoSlot && (Vars(c)[s].v.kind & VK_ARRAY)) {
        uint32_t h = Vars(c)[s].v.str;
        if (ArrayHeader *a = ArrayLock(h)) {
            VorelStoredValue e{};
            if (a->count > 11) e = ArrayElements(a)[11];
            ArrayUnlock(h);
            if (IsDefined(e.kind) && !CopyValue(c, v, e)) return false;
        }
    }
    if (!IsDefined(v.v.kind) ||
        ((v.v.kind & VK_STRING) && !*HeapStr(c, v.v.str)) ||
        ((v.v.kind & VK_WSTRING) && !*HeapWStr(c, v.v.wstr))) {
        ValueRelease(c, v);
        ValueSetInt(c, v, 0);
    }
    ValueRelease(c, out);
    out = v;
    c->realCode = (int32_t)code;
    return true;
}

int StatementDriver(Context *c, const char *line, int outcome) {
    unsigned code = c->error;
    c->savedError = (uint16_t)code;
    if (!code) {
        c->pendingContinue = 0;
        return outcome;
    }
    // A handler function already ran for this error inside the statement
    // (an assignment whose right side failed) and ended the run.
    if (c->handlerStopped) {
        c->handlerStopped = 0;
        return Stop(c, code);
    }
    // The codes that mean "go on" come before the general stop of control
    // codes, so that each does what it stands for.
    if (code == msg::CodeProceed) {
        c->savedError = (uint16_t)c->realCode;
        return Proceed(c);
    }
    if (c->pendingContinue) {
        c->pendingContinue = 0;
        return Proceed(c);
    }
    if (code == msg::UserCancel) {
        int r = CancelHandling(c, line);
        if (r >= 0) return r;
        code = c->error;  // 3618: reported below
    } else if (code >= 9000) {
        return Stop(c, code);
    } else {
        int r = ErrorHandling(c, line, code);
        if (r >= 0) return r;
        code = c->error;
    }
    strncpy(c->lineText, line, sizeof c->lineText - 1);
    c->lineText[sizeof c->lineText - 1] = 0;
    if (c->errorMode == 0 && SeverityOf(code) == SevMinor) {
        FillErrorVariables(c, code, line, false, true);
        c->lastError = (int32_t)code;
    }
    int goOn = ReportError(c, code);
    ClearExtraInfo(c);
    if (!goOn) return Stop(c, code);
    return Proceed(c);
}

}  // namespace vorel
