// The debugging family: DebugTrace (the trace file and its dumps), Debug
// (the step debugger), DebugData (text to the system debugger output) and
// IntControl 71 (dumps while a trace runs).
#include "kit.h"
#include "messages.h"
#include "reporter.h"
#include "trace.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

namespace {

// Takes a trace file name: "*DEBUGDATA*" as it stands, anything else as a
// full path. Returns false (with 1771) when there is none.
bool TakeFileName(Call &k, const char *name, bool keepPrevious) {
    Context *c = k.c;
    if (!name || !*name) {
        if (keepPrevious && c->traceFile[0]) return true;
        k.Fail(msg::DebugTraceNoFile);
        return false;
    }
    if (strcmp(name, kTraceToDebugger) == 0) {
        snprintf(c->traceFile, sizeof c->traceFile, "%s", name);
        return true;
    }
    char full[MAX_PATH + 1];
    DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    if (!n || n >= sizeof full) {
        k.Fail(msg::DebugTraceNoFile);
        return false;
    }
    snprintf(c->traceFile, sizeof c->traceFile, "%s", full);
    return true;
}

void DeleteTraceFile(Context *c) {
    if (c->traceFile[0] && strcmp(c->traceFile, kTraceToDebugger) != 0) DeleteFileA(c->traceFile);
}

void SetOption(Context *c, uint32_t bit, int32_t on) {
    if (on) c->traceRun.options |= bit;
    else c->traceRun.options &= ~bit;
}

// A line of its own; `dollars` frames it with eighty dollar signs.
std::string OwnLine(const char *text, bool dollars) {
    std::string d = dollars ? std::string(80, '$') : std::string();
    return "\r\n" + d + text + d + "\r\n";
}

void DebugTraceFn(Call &k) {
    Context *c = k.c;
    int32_t request = k.Int(1);
    const char *name = k.Has(2) ? k.Chars(2) : "";
    int32_t option = k.OptInt(3, 0);
    int wasOn = c->traceMode ? 1 : 0;
    switch (request) {
    case -1: break;
    case 0: c->traceMode = 0; break;
    case 1:
    case 10:
    case 2:
        if (!TakeFileName(k, name, true)) return;
        if (request == 10) DeleteTraceFile(c);
        c->traceMode = request == 2 ? 2 : 1;
        break;
    case 3:
    case 4:
        if (c->traceMode == 1) TraceWrite(c, OwnLine(name, request == 4));
        break;
    case 22:
        // The caller's trace, file and all, comes back inside the routine.
        if (c->callerTraceMode && c->callerTraceFile[0]) {
            c->traceMode = c->callerTraceMode;
            snprintf(c->traceFile, sizeof c->traceFile, "%s", c->callerTraceFile);
        }
        break;
    case 100:
    case 101:
        if (!TakeFileName(k, name, false)) return;
        if (request == 101) DeleteTraceFile(c);
        break;
    case 102: SetOption(c, kTraceErrorsOnly, option); break;
    case 103: SetOption(c, kTraceIndexDump, option); break;
    case 104: SetOption(c, kTraceNoTimes, option); break;
    case 200:
        c->traceMode = 0;
        c->traceRun.options = 0;
        c->traceFile[0] = 0;
        if (*name && !TakeFileName(k, name, false)) return;
        break;
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
    case 208:
    case 277:
        if (!c->traceFile[0]) return k.Fail(msg::DebugTraceNoFile);
        if (request == 203 || request == 204) TraceWriteAlways(c, OwnLine(name, request == 204));
        else if (request == 205) TraceDumpFunctions(c);
        else if (request == 206) TraceDumpVariables(c);
        else if (request == 207) TraceDumpStructures(c);
        else if (request == 208) TraceWriteHeader(c);
        else TraceDumpInternal(c, name);
        break;
    default:
        return k.Fail(msg::InvalidRequest);
    }
    TraceSyncHook(c);
    k.SetInt(wasOn);
}

void DebugFn(Call &k) {
    Context *c = k.c;
    int32_t old = c->debugMode;
    int32_t mode = k.Int(1);
    c->debugMode = (int8_t)(mode >= 1 ? 1 : mode == 0 ? 0 : -1);
    if (k.Has(2)) snprintf(c->debugVarName, sizeof c->debugVarName, "%s", k.Chars(2));
    TraceSyncHook(c);
    k.SetInt(old);
}

void DebugDataFn(Call &k) {
    Context *c = k.c;
    std::string a = k.Chars(1), b = k.Chars(2);
    if (c->background) {
        BackgroundLogRecord(c, a, b);
        return;
    }
    std::string text = Message(c, msg::DebugDataPrefix) + a + " " + b + "\r\n";
    OutputDebugStringA(text.c_str());
}

// IntControl 71: 1 function table dump, 3 variable table dump (while a full
// trace runs), 2 the keyword-index dump option from p2.
void DumpRequest(Call &k) {
    Context *c = k.c;
    int32_t request = RequestInt(k, 1);
    bool full = c->traceMode == 1 && c->traceFile[0];
    if (request == 1 && full) TraceDumpFunctions(c);
    else if (request == 3 && full) TraceDumpVariables(c);
    else if (request == 2) SetOption(c, kTraceIndexDump, RequestInt(k, 2));
    SetRequestAnswer(k, "1");
}

const FamilyRow kRows[] = {
    {kw::debugtrace, DebugTraceFn},
    {kw::debug, DebugFn},
    {kw::debugdata, DebugDataFn},
};

const ControlRow kControls[] = {{71, DumpRequest}};

}  // namespace

VOREL_FAMILY(debug, FamilyDef("debug").Rows(kRows).Controls(kControls));

}  // namespace vorel
