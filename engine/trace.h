// The debug trace: a plain-text record of each statement, its outcome and
// every error, appended to a file (or sent to the system debugger output),
// and the hooks through which the statement loop and the calls feed it.
#pragma once
#include "context.h"
#include <memory>
#include <string>

namespace vorel {

// Trace events.
enum TraceEventId {
    kTraceStatement = 1,   // before a statement: the previous one's record
    kTraceNormalEnd = 2,   // the run or the routine ended normally
    kTraceTerminal = 3,    // a terminal error
    kTraceStopCode = 4,    // a stop code (exit, cancel, break)
    kTraceDumpEntry = 5,   // start of an error dump
    kTraceCallBoundary = 6,
    kTraceErrorMode = 7,   // ErrorMode changed
    kTraceBanner = 8,      // call-back banner; the flag is its message id
};

// Trace option bits.
constexpr uint32_t kTraceNoTimes = 1;
constexpr uint32_t kTraceErrorsOnly = 2;
constexpr uint32_t kTraceIndexDump = 4;

// The name that sends the trace to the system debugger output.
constexpr const char kTraceToDebugger[] = "*DEBUGDATA*";

// Keeps the statement hooks' flag in step with the trace and debugger modes.
inline void TraceSyncHook(Context *c) {
    c->traceRun.statementHook = (c->traceMode || c->debugMode) ? 1 : 0;
}

// Starts a run's trace afresh (tracing to the host's file when it set one).
void TraceRunStart(Context *c);

// Appends raw text to the trace (nothing while it is off or has no file).
void TraceWrite(Context *c, const std::string &text);
// Appends whatever the trace mode, as long as a file name is set.
void TraceWriteAlways(Context *c, const std::string &text);
void TraceEvent(Context *c, int event, int flag = 0);

// The statement hooks of the main loop: before a statement that runs (or,
// for the step debugger, any statement), and after it with its value.
void TraceBeforeStatement(Context *c, const char *line, bool skipped);
void TraceAfterStatement(Context *c, const VorelValue &value);
// The run or routine body ended; `finalError` is how.
void TraceRunEnded(Context *c, int32_t finalError, bool routine);

// A routine or script call: the caller's trace is kept in `saved` and the
// called code starts with the trace and debugger off.
struct TraceSaved {
    bool held = false;
    uint8_t stmtClass = 0, condFlag = 0;  // the calling statement's, for its own record
    std::unique_ptr<TraceLevel> level;    // made the first time a traced call needs it
};
void TraceEnterCall(Context *c, TraceSaved &saved, int callKind, const char *name, bool script);
void TraceLeaveCall(Context *c, TraceSaved &saved, const char *name, bool script);

// Dumps.
void TraceDumpFunctions(Context *c);
void TraceDumpVariables(Context *c);
void TraceDumpStructures(Context *c);
void TraceDumpSettings(Context *c);
void TraceDumpIndex(Context *c);
void TraceDumpInternal(Context *c, const char *item);
void TraceWriteHeader(Context *c);

// "VALUE INT => 5" and the rest: the result text of a statement of class
// `cls` with condition `cond`, as the trace and the debugger show it.
std::string TraceResultText(Context *c, int cls, bool cond, const VorelValue *value);
// The error line for a saved error, "" when there is none to show.
std::string TraceErrorText(Context *c, unsigned saved);
// A value's type name list ("INT", "STRING/UNICODE", ...).
std::string TraceTypeName(uint32_t kind);
// A value as text: "<array>", a quoted string, or its digits.
std::string TraceValueText(Context *c, const VorelValue &v);
// A line with jump markers shown as words.
std::string TraceLineText(const char *line);

}  // namespace vorel
