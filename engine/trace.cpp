// The debug trace. Each write opens the file, appends and closes it again,
// so the file is complete at every moment and another program may read it
// while the script runs. A file that cannot be opened makes that write do
// nothing: the run is never affected by its trace.
#include "trace.h"
#include "calls.h"
#include "debugger.h"
#include "heap.h"
#include "keyword_table.h"
#include "messages.h"
#include "msgids.h"
#include "reporter.h"
#include "values.h"
#include "variables.h"
#include "../resources/resource.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorel {

namespace {

// Formats into a 4096-byte buffer. vsnprintf reports the length the full text would have, so
// longer output is cut to 4095 bytes; for example, n = 5000 keeps 4095. An encoding failure (n <
// 0) yields an empty string.
std::string Fmt(const char *fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return std::string();
    return std::string(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

const std::string kCrlf = "\r\n";

// The comparison is exact and case-sensitive; any other name is taken as a file path.
bool ToDebugger(const char *file) { return strcmp(file, kTraceToDebugger) == 0; }

// Appends `text` to `file`, or sends it to the debugger output.
void Append(const char *file, const std::string &text) {
    // An empty file name means there is no trace target. Empty text returns before the file is
    // opened, so no write creates an empty file.
    if (!file[0] || text.empty()) return;
    if (ToDebugger(file)) {
        OutputDebugStringA(text.c_str());
        return;
    }
    // FILE_APPEND_DATA with OPEN_ALWAYS creates the file when it is missing and puts each write at
    // its current end, even if another process appended meanwhile. The share flags let other
    // readers and writers keep it open. A failed or short WriteFile is not checked.
    HANDLE h = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    WriteFile(h, text.data(), (DWORD)text.size(), &put, nullptr);
    CloseHandle(h);
}

// Local time as colon-separated fields, year first: year:month:day:hour:minute:second.
std::string Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return Fmt("%04u:%02u:%02u:%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// Milliseconds since the run's first trace write. The unsigned subtraction still gives the right
// difference after GetTickCount wraps once.
uint32_t Elapsed(Context *c) { return GetTickCount() - c->traceRun.startTick; }

const char *ErrorModeName(int32_t mode) {
    switch (mode) {
    case 0: return "@OFF";
    case 1: return "@CANCEL";
    case 2: return "@NOTIFY";
    default: return "???";
    }
}

// Returns "" for the main script, when there is no routine table, or when the index is past
// udfCount.
const char *RoutineName(Context *c, uint16_t routine) {
    if (routine != kMainScript && c->udfs && routine < c->udfCount) return c->udfs[routine].name;
    return "";
}

// The first write of a run: the banner and the system information header.
// Returns true when it was the first write (the event is then not recorded
// further).
bool FirstWrite(Context *c, int event) {
    // A zero startTick marks a run with nothing written yet. Setting it makes every later call
    // return false, until TraceRunStart clears it.
    if (c->traceRun.startTick) return false;
    c->traceRun.startTick = GetTickCount();
    // A tick count of exactly 0 is bumped to 1, so it still marks the run as started.
    if (!c->traceRun.startTick) c->traceRun.startTick = 1;
    // An error dump opens with its own message. Every other first event opens with the debug
    // banner.
    std::string init = Message(c, event == kTraceDumpEntry ? msg::ErrorDumpInitialized : msg::DebugInitialized);
    Append(c->traceFile, kCrlf + std::string(60, '*') + "\r\n\r\n" + init + kCrlf);
    TraceWriteHeader(c);
    // The banner text becomes the pending statement line. The next WriteRecord then prints it as
    // the first record, with no result attached.
    snprintf(c->traceLine, sizeof c->traceLine, "%s", init.c_str());
    c->traceRun.hasResult = 0;
    return true;
}

// Writes the record of the statement in the trace line: its text, the time,
// its result and its error line.
void WriteRecord(Context *c, bool terminal) {
    // Builds one record: the pending line, then "(ms) " unless kTraceNoTimes is set, then the
    // stored result, then the error line for savedError. The pending line and result are cleared
    // afterwards, so each statement is written once.
    std::string out;
    if (c->traceLine[0]) {
        out = kCrlf + TraceLineText(c->traceLine) + kCrlf;
        if (!(c->traceRun.options & kTraceNoTimes)) out += Fmt("(%lu) ", (unsigned long)Elapsed(c));
        if (c->traceRun.hasResult) out += c->traceRun.resultText;
        out += kCrlf;
    }
    unsigned code = c->savedError;
    // CodeExit ends a run without being an error, so it adds no error line.
    if (code && code != msg::CodeExit) {
        // A terminal error is passed as code + 10000. TraceErrorText reads that offset back to
        // choose the "TERMINAL" wording.
        std::string e = TraceErrorText(c, terminal ? code + 10000 : code);
        out += e;
    }
    c->traceLine[0] = 0;
    c->traceRun.hasResult = 0;
    Append(c->traceFile, out);
}

// Per-statement records are written only in trace mode 1, without the errors-only option, and with
// a file set. Mode 2 and errors-only runs write only at their end.
bool WritingRecords(Context *c) {
    return c->traceMode == 1 && !(c->traceRun.options & kTraceErrorsOnly) && c->traceFile[0];
}

}  // namespace

// kind is a bit set. Zero means uninitialized, and VK_UNDEF overrides everything else. Otherwise
// every set bit with a name is listed in table order, joined by '/'. For example,
// VK_STRING|VK_WSTRING gives "STRING/UNICODE", and no named bit gives "UNKNOWN".
std::string TraceTypeName(uint32_t kind) {
    static const struct {
        uint32_t bit;
        const char *name;
    } kNames[] = {{VK_INT, "INT"},       {VK_STRING, "STRING"}, {VK_FILE, "FILE"},     {VK_FLOAT, "FLOAT"},
                  {VK_ARRAY, "ARRAY"},   {VK_OBJECT, "COMOBJ"}, {VK_WSTRING, "UNICODE"}};
    if (!kind) return "UNINITIALIZED";
    if (kind & VK_UNDEF) return "UNDEFINED";
    std::string s;
    for (const auto &n : kNames)
        if (kind & n.bit) {
            if (!s.empty()) s += '/';
            s += n.name;
        }
    return s.empty() ? "UNKNOWN" : s;
}

// The order of the tests decides which form of a multi-form value is shown: array, then ANSI
// string, wide string, float, int, object. A value holding both an int and its string therefore
// shows as the quoted string.
std::string TraceValueText(Context *c, const VorelValue &v) {
    uint32_t k = v.v.kind;
    std::string s;
    if (k & VK_ARRAY) return "<array>";
    if (k & VK_STRING) {
        s = std::string("\"") + HeapStr(c, v.v.str);
        // The limit of 1281 includes the opening quote, so at most 1280 characters of content
        // remain, the same as the wide branch below.
        if (s.size() > 1281) s.resize(1281);
        return s + "\"";
    }
    if (k & VK_WSTRING) {
        const wchar_t *w = HeapWStr(c, v.v.wstr);
        // The conversion uses the system ANSI code page (CP_ACP), not the context's codePage. The
        // measuring call counts the terminator. When it fails (n <= 0), a single NUL is kept and
        // the text becomes empty.
        int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
        std::string a(n > 0 ? (size_t)n : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, -1, a.data(), n, nullptr, nullptr);
        a.resize(strlen(a.c_str()));
        if (a.size() > 1280) a.resize(1280);
        return "\"" + a + "\"";
    }
    if (k & VK_FLOAT) {
        char buf[64];
        // Uses the context's decimals setting. If FormatFloat refuses the number, plain "%.15g" is
        // written instead.
        if (!FormatFloat(c, v.v.d, buf, sizeof buf)) snprintf(buf, sizeof buf, "%.15g", v.v.d);
        return buf;
    }
    if (k & VK_INT) {
        // 16 bytes hold the longest int text, "-2147483648" (11 characters), plus its terminator.
        char buf[16];
        FormatInt(v.v.i, buf);
        return buf;
    }
    if (k & VK_OBJECT) return "<object>";
    return "";
}

// Copies the line and cuts it to 2042 bytes. Otherwise it is left unchanged.
std::string TraceLineText(const char *line) {
    std::string s = line;
    if (s.size() > 2042) s.resize(2042);
    return s;
}

// cls is the statement class stored by the statement loop, and cond picks one of two wordings.
// typed() appends the type and value when a value is given. For example, class 0 with int 5 gives
// "VALUE INT => 5". An unknown class gives "".
std::string TraceResultText(Context *c, int cls, bool cond, const VorelValue *value) {
    auto typed = [&](const char *word) {
        if (!value) return std::string(word);
        return std::string(word) + " " + TraceTypeName(value->v.kind) + " => " + TraceValueText(c, *value);
    };
    auto val = [&] { return value ? TraceValueText(c, *value) : std::string(); };
    const char *routine = RoutineName(c, c->runningUdf);
    switch (cls) {
    case 0: return typed("VALUE");
    case 1: return cond ? "==>TRUE=> " + val() : std::string("==>FALSE=> (skipped)");
    case 2: return "STATEMENT SKIPPED";
    case 3: return cond ? "WHILE==>TRUE" : "WHILE==>FALSE";
    case 4: return "END OPERATOR";
    case 5: return "SWITCH==>" + val();
    case 6: return cond ? "BREAKING" : "BREAK IGNORED";
    case 7: return cond ? "CONTINUING" : "CONTINUE IGNORED";
    case 8: return std::string(cond ? "FOR TRUE==>" : "FOR FALSE==>") + val();
    case 9: return cond ? std::string("GOSUB") : typed("RETURN VALUE");
    case 10: return cond ? "IF DO==>TRUE" : "IF DO==>FALSE";
    case 11: return cond ? "ELSE DO==>TRUE" : "ELSE DO==>FALSE";
    case 12: return std::string(cond ? "CASE TRUE==>" : "CASE FALSE==>") + val();
    case 13: return Fmt("%s (%s)", cond ? "CALLING UDF" : "RETURNING FROM UDF", routine);
    case 14: return Fmt("%s (%s)", cond ? "CALLING SCRIPT" : "RETURNING FROM SCRIPT", c->scriptPath);
    case 15: return cond ? "ELSEIF DO==>TRUE" : "ELSEIF DO==>FALSE";
    default: return std::string();
    }
}

// Saved codes of 10000 and above are terminal: 10000 + N is reported as a terminal error N. Codes
// fall into four groups: extender, relayed UDF, user-defined, and all others. In the first three
// groups the number shown is realCode when that is set.
std::string TraceErrorText(Context *c, unsigned saved) {
    bool terminal = saved >= 10000;
    unsigned code = terminal ? saved - 10000 : saved;
    if (!code || code == msg::CodeExit) return std::string();
    // A relayed execute error is reported as the code it relays, when realCode holds one.
    if (code == msg::CodeRelayedExecute && c->realCode) code = (unsigned)c->realCode;
    const char *text;
    unsigned shown = code;
    std::string message;
    if (code == msg::ExtenderMinorError || code == 2214 || code == 3215 || code == msg::CodeRelayedExtender) {
        text = terminal ? "TERMINAL EXTENDER ERROR=>" : "EXTENDER ERROR SUPPRESSED =>";
        if (c->realCode) shown = (unsigned)c->realCode;
        // Prefers the message the extender left in userMessage, and falls back to the message text
        // for the shown code.
        message = c->userMessage[0] ? c->userMessage : Message(c, shown);
    } else if (code == msg::CodeRelayedUdf) {
        if (!terminal) return std::string();  // reported where it happened
        text = "TERMINAL UDF ERROR OCCURRED -- JOB EXITING=>";
        if (c->realCode) shown = (unsigned)c->realCode;
        message = Message(c, shown);
    } else if (code == msg::UserErrorMinor || code == 2669 || code == 3670 || code == msg::CodeRelayedUserError) {
        text = terminal ? "TERMINAL USER-DEFINED ERROR=>" : "USER-DEFINED ERROR SUPPRESSED =>";
        if (c->realCode) shown = (unsigned)c->realCode;
        // Only the user's own text is used. When it is empty, the line carries no parenthesised
        // message.
        message = c->userMessage;
    } else {
        text = terminal ? "TERMINAL VOREL ERROR=>" : "VOREL ERROR SUPPRESSED =>";
        message = Message(c, code);
    }
    // The result has the form CRLF, label, number, an optional " (message)", then CRLF.
    std::string line = kCrlf + text + std::to_string(shown);
    if (!message.empty()) line += " (" + message + ")";
    return line + kCrlf;
}

// Builds the whole system information block in memory and appends it with a single write. The
// block holds time, host caption, product, engine version, script path, OS version, error mode,
// performance counter state, code signature, manifest UAC settings and token elevation.
void TraceWriteHeader(Context *c) {
    std::string h = std::string(30, '=') + kCrlf;
    h += Now() + kCrlf;
    char caption[256] = "";
    if (c->hostWindow) GetWindowTextA(c->hostWindow, caption, sizeof caption);
    h += caption + kCrlf;
    h += std::string(c->productName) + kCrlf;
    h += "Vorel DLL " VOREL_VERSION_TEXT + kCrlf;
    if (c->scriptPath[0]) h += std::string(c->scriptPath) + kCrlf;
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) v.dwPlatformId = 99;
    const char *platform = v.dwPlatformId == VER_PLATFORM_WIN32_NT        ? "NT"
                           : v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "9x"
                                                                          : "??";
    h += Fmt("Windows platform: %s, version: %lu.%lu, build: %lu", platform, v.dwMajorVersion, v.dwMinorVersion,
             v.dwBuildNumber & 0xFFFF);
    if (v.szCSDVersion[0]) h += Fmt(" (%s)", v.szCSDVersion);
    h += kCrlf;
    h += Fmt("ErrorMode: %s", ErrorModeName(c->errorMode)) + kCrlf;
    HKEY key;
    // A note is added only when this registry DWORD exists and is nonzero. A missing key or value
    // adds nothing.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\PerfProc\\Performance", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegQueryValueExA(key, "Disable Performance Counters", nullptr, &type, reinterpret_cast<BYTE *>(&value),
                             &size) == ERROR_SUCCESS &&
            type == REG_DWORD && value)
            h += "Performance counters are disabled (HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                 "PerfProc\\Performance[Disable Performance Counters])" + kCrlf;
        RegCloseKey(key);
    }
    // The signature line is written with the fixed answer "No".
    h += Fmt("Valid Code Signature: %s", "No") + kCrlf;
    // The requestedExecutionLevel entry of the running program's manifest.
    std::string manifest;
    // Reads the executable's own manifest resource (type 24, id 1), since a null module means the
    // running program. Any failure leaves the manifest empty, and the UAC settings line is then
    // omitted.
    if (HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)))
        if (HGLOBAL g = LoadResource(nullptr, r))
            if (const char *p = static_cast<const char *>(LockResource(g)))
                manifest.assign(p, SizeofResource(nullptr, r));
    // A plain text search, not an XML parse. It takes the first requestedExecutionLevel entry up
    // to the next '>', and attr() returns the text between the quotes after a name. For example,
    // level="asInvoker" gives asInvoker. A missing attribute gives "".
    size_t at = manifest.find("requestedExecutionLevel");
    if (at != std::string::npos) {
        size_t end = manifest.find('>', at);
        std::string entry = manifest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        auto attr = [&](const char *name) {
            size_t p = entry.find(name);
            if (p == std::string::npos) return std::string();
            p = entry.find_first_of("\"'", p);
            if (p == std::string::npos) return std::string();
            size_t q = entry.find(entry[p], p + 1);
            return entry.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        };
        h += "UAC Manifest Settings: level=" + attr("level") + " uiAccess=" + attr("uiAccess") + kCrlf;
    }
    const char *level = "<Unknown>";
    HANDLE token;
    // If the token cannot be opened or queried, the level shows "<Unknown>". Any type other than
    // full or limited is reported as standard or disabled.
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        TOKEN_ELEVATION_TYPE type;
        DWORD size = 0;
        if (GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size))
            level = type == TokenElevationTypeFull      ? "Elevated"
                    : type == TokenElevationTypeLimited ? "Admin Not Elevated"
                                                        : "Standard User or Disabled";
        CloseHandle(token);
    }
    h += Fmt("UAC Elevation Level: %s", level) + kCrlf;
    h += std::string(30, '=') + kCrlf;
    Append(c->traceFile, h);
}

// FirstWrite with event 0 makes the banner and header come before the first text of a run. The
// text is appended even when that call wrote the banner.
void TraceWrite(Context *c, const std::string &text) {
    if (!c->traceMode || !c->traceFile[0]) return;
    FirstWrite(c, 0);
    Append(c->traceFile, text);
}

// Ignores traceMode. Append still does nothing when no file name is set.
void TraceWriteAlways(Context *c, const std::string &text) { Append(c->traceFile, text); }

// Clears the trace level and run state. A zero startTick makes the next write emit the banner and
// header again. startDepth keeps the structure depth, so TraceRunEnded can warn about blocks left
// open. A host trace file forces mode 1.
void TraceRunStart(Context *c) {
    Trace(c) = TraceLevel{};
    c->traceRun = TraceRun{};
    c->traceRun.startDepth = c->structDepth;
    if (c->hostTraceFile[0]) {
        c->traceMode = 1;
        snprintf(c->traceFile, sizeof c->traceFile, "%s", c->hostTraceFile);
    }
    TraceSyncHook(c);
}

// The first write of a run produces only the banner and header, and the event itself is dropped.
// Error-mode and banner events are appended whether or not statement records are on. Event ids
// without a case do nothing.
void TraceEvent(Context *c, int event, int flag) {
    if (!c->traceMode || !c->traceFile[0]) return;
    if (FirstWrite(c, event)) return;
    switch (event) {
    case kTraceStatement:
        if (!WritingRecords(c)) return;
        // A heading is written only when the running routine differs from the last one headed.
        // Main-script statements never get one, and lastRoutine is not reset there. As a result,
        // re-entering the same routine after main-script statements adds no new heading.
        if (c->runningUdf != kMainScript && c->runningUdf != c->traceRun.lastRoutine) {
            const char *name = RoutineName(c, c->runningUdf);
            std::string head = c->traceRun.options & kTraceNoTimes
                                   ? Fmt("--- %s (%s) ---", Message(c, msg::InUdf).c_str(), name)
                                   : Fmt("--- (%lu) %s (%s) ---", (unsigned long)Elapsed(c),
                                         Message(c, msg::InUdf).c_str(), name);
            Append(c->traceFile, kCrlf + head + kCrlf + Now() + kCrlf);
            c->traceRun.lastRoutine = c->runningUdf;
        }
        WriteRecord(c, false);
        break;
    case kTraceErrorMode:
        Append(c->traceFile, kCrlf + Fmt("********** ErrorMode: %s **********", ErrorModeName(c->errorMode)) + kCrlf);
        break;
    case kTraceBanner:
        Append(c->traceFile, kCrlf + Message(c, (unsigned)flag) + kCrlf);
        break;
    default:
        break;
    }
}

// traced is set to 0 when nothing was hooked, 2 after a debugger stop and 1 when traced.
// TraceAfterStatement uses it to decide whether to build a result. A negative debugMode stops on
// skipped statements too. A stop that sets c->error returns before anything is traced.
void TraceBeforeStatement(Context *c, const char *line, bool skipped) {
    c->traceRun.traced = 0;
    if (c->debugMode && (!skipped || c->debugMode < 0)) {
        DebuggerStop(c, line);
        if (c->error) return;  // cancelled
        c->traceRun.traced = 2;
    }
    if (skipped) return;
    if (c->traceMode) {
        c->traceRun.traced = 1;
        // Writes the record of the previous statement, which is still in traceLine, before this
        // statement replaces it.
        if (WritingRecords(c)) TraceEvent(c, kTraceStatement);
        // The statement as written, without the blanks a line end left.
        size_t n = strlen(line);
        while (n && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
        // Trailing blanks and tabs are cut, then the text is capped at kTraceLineMax bytes.
        // traceLine must hold that many plus the terminator. For example, "x = 1 \t" is stored as
        // "x = 1".
        if (n > (size_t)kTraceLineMax) n = kTraceLineMax;
        memcpy(c->traceLine, line, n);
        c->traceLine[n] = 0;
        c->traceRun.hasResult = 0;
    }
}

// Builds the result text once per traced statement and clears traced. It is kept for the debugger
// in debugResult, and for the next WriteRecord in resultText. A record is made only when the
// statement was traced, records are on and a line is pending.
void TraceAfterStatement(Context *c, const VorelValue &value) {
    bool record = c->traceRun.traced && WritingRecords(c) && c->traceLine[0];
    bool debugger = c->traceRun.traced && c->debugMode;
    if (!record && !debugger) return;
    c->traceRun.traced = 0;
    // An assignment may have handed its value to the variable: show the
    // variable's value then.
    VorelValue shown;
    ValueClear(shown);
    if (c->error) {
        // A statement that failed has no value to show.
    } else if (!IsDefined(value.v.kind) && c->assignName[0]) {
        char scoped[kNameMax + 8];
        ScopedVarName(c, c->assignName, scoped, sizeof scoped);
        uint16_t s = LookupVar(c, scoped);
        // A failed read clears the copy, so the statement's own value is shown instead.
        if (s != kNoSlot && !ReadVar(c, s, shown)) ValueClear(shown);
    }
    std::string r = TraceResultText(c, c->stmtClass, c->condFlag != 0,
                                    c->error ? &shown : IsDefined(shown.v.kind) ? &shown : &value);
    // Releases the copy ReadVar made, so no string or reference is kept.
    ValueRelease(c, shown);
    if (debugger) snprintf(c->traceRun.debugResult, sizeof c->traceRun.debugResult, "%s", r.c_str());
    if (!record) return;
    snprintf(c->traceRun.resultText, sizeof c->traceRun.resultText, "%s", r.c_str());
    c->traceRun.hasResult = 1;
}

// Codes from CodeExit upward are stop codes, except the relayed range from CodeRelayedExecute to
// CodeRelayedUserError. Any other nonzero code is terminal. Error-dump tracing (mode 2, or the
// errors-only option) writes only for terminal ends. Normal tracing writes the last record and,
// for a terminal end, dumps.
void TraceRunEnded(Context *c, int32_t finalError, bool routine) {
    if (!c->traceMode || !c->traceFile[0]) return;
    bool stopCode = finalError >= (int32_t)msg::CodeExit &&
                    !(finalError >= (int32_t)msg::CodeRelayedExecute && finalError <= (int32_t)msg::CodeRelayedUserError);
    bool terminal = finalError && !stopCode;
    bool errorDump = c->traceMode == 2 || (c->traceRun.options & kTraceErrorsOnly);
    if (errorDump) {
        // Only errors that end the run are dumped, with the variables.
        if (!terminal) return;
        FirstWrite(c, kTraceDumpEntry);
        // The line that failed is taken from lineText when set, and from the raw line otherwise.
        snprintf(c->traceLine, sizeof c->traceLine, "%s", c->lineText[0] ? c->lineText : c->line);
        c->traceRun.hasResult = 0;
        uint16_t savedError = c->savedError;
        // savedError is swapped for the final code just for WriteRecord, then restored. savedError
        // is 16 bits wide, so the code is narrowed.
        c->savedError = (uint16_t)finalError;
        WriteRecord(c, true);
        c->savedError = savedError;
        // A relayed UDF error gets no variable dump, since the routine that raised it is gone.
        if (finalError != (int32_t)msg::CodeRelayedUdf) TraceDumpVariables(c);
        return;
    }
    // When this end is the run's first write, only the banner and header are written.
    if (FirstWrite(c, terminal ? kTraceTerminal : kTraceNormalEnd)) return;
    if (terminal) {
        uint16_t savedError = c->savedError;
        c->savedError = (uint16_t)finalError;
        WriteRecord(c, true);
        c->savedError = savedError;
        if (finalError != (int32_t)msg::CodeRelayedUdf) {
            TraceDumpStructures(c);
            TraceDumpSettings(c);
        }
        // An uninitialized-variable error also dumps the keyword table, so the name can be checked
        // against it.
        if (finalError == (int32_t)msg::UninitializedVariable) TraceDumpFunctions(c);
    } else {
        WriteRecord(c, false);
    }
    std::string out;
    // A routine end writes the leaving line. A run end writes the warnings, the normal termination
    // line (only for no error or exit) and always the end-of-job line.
    if (routine) {
        out = Fmt("--- %s (%s) ---", Message(c, msg::LeavingUdf).c_str(), RoutineName(c, c->runningUdf)) + kCrlf;
    } else {
        // The warning applies only when the outermost script ends with more structures open than
        // when the run started.
        if (c->scriptDepth == 0 && c->structDepth > c->traceRun.startDepth)
            out += "********** Warning: Structure level not 0 **********" + kCrlf;
        if (!finalError || finalError == (int32_t)msg::CodeExit)
            out += Fmt("--- %s ---", Message(c, msg::NormalTermination).c_str()) + kCrlf;
        out += Fmt(";;;%s;;;", Message(c, msg::EndOfJob).c_str()) + kCrlf;
    }
    Append(c->traceFile, out);
}

void TraceEnterCall(Context *c, TraceSaved &saved, int callKind, const char *name, bool script) {
    // Saving happens only when some trace or debugger state is active. Otherwise held stays false
    // and TraceLeaveCall does nothing.
    saved.held = c->traceMode || c->debugMode || c->traceFile[0] || c->traceLine[0];
    if (!saved.held) return;
    if (!saved.level) {
        // The level is allocated once per TraceSaved and reused on its later calls.
        saved.level.reset(new (std::nothrow) TraceLevel);
        if (!saved.level) {
            // No memory to keep the caller's trace: the call runs traced as
            // its caller is, rather than losing the caller's settings.
            saved.held = false;
            return;
        }
    }
    // When FirstWrite writes the banner here, the caller's pending line and the calling line are
    // not written.
    if (c->traceMode && c->traceFile[0] && !FirstWrite(c, kTraceCallBoundary)) {
        if (callKind == kCallDialog) TraceEvent(c, kTraceBanner, msg::DialogCallbackBanner);
        if (callKind == kCallComEvent) TraceEvent(c, kTraceBanner, msg::ComEventCallbackBanner);
        if (WritingRecords(c)) {
            std::string out;
            // Writes the caller's pending line with its time, but leaves traceLine set, followed
            // by the CALLING line for this callee.
            if (c->traceLine[0]) {
                out = kCrlf + TraceLineText(c->traceLine) + kCrlf;
                if (!(c->traceRun.options & kTraceNoTimes)) out += Fmt("(%lu) ", (unsigned long)Elapsed(c));
            } else {
                out = kCrlf;
            }
            out += Fmt("%s (%s)", script ? "CALLING SCRIPT" : "CALLING UDF", name) + kCrlf;
            Append(c->traceFile, out);
        }
    }
    *saved.level = Trace(c);
    saved.stmtClass = c->stmtClass;
    saved.condFlag = c->condFlag;
    // Mode and file are read before the level is reset, so callerTraceMode and callerTraceFile
    // record the caller's values.
    int8_t mode = c->traceMode;
    std::string file = c->traceFile;
    Trace(c) = TraceLevel{};
    c->callerTraceMode = mode;
    snprintf(c->callerTraceFile, sizeof c->callerTraceFile, "%s", file.c_str());
    c->traceRun.hasResult = 0;
    TraceSyncHook(c);
}

// Restores the caller's trace level. A statement class of 13 or 14 marks the call itself. It is
// restored as class 0 with a false condition, so the calling statement's record shows as a plain
// VALUE.
void TraceLeaveCall(Context *c, TraceSaved &saved, const char *name, bool script) {
    if (!saved.held) return;
    saved.held = false;
    Trace(c) = *saved.level;
    // The calling statement goes on as the plain statement it was (the call
    // had marked it as a call).
    bool callMark = saved.stmtClass == 13 || saved.stmtClass == 14;
    c->stmtClass = callMark ? 0 : saved.stmtClass;
    c->condFlag = callMark ? 0 : saved.condFlag;
    // Marks the calling statement as traced, so TraceAfterStatement still records its result.
    c->traceRun.traced = 1;
    TraceSyncHook(c);
    // The returning line is written only if this run has already written its banner.
    if (WritingRecords(c) && c->traceRun.startTick)
        Append(c->traceFile,
               kCrlf + Fmt("%s (%s)", script ? "RETURNING FROM SCRIPT" : "RETURNING FROM UDF", name) + kCrlf);
}

// One line per built-in keyword: id, kind, the 64-bit mask as two 32-bit hex halves, count in hex,
// name length and name. The extenders heading is written with no entries under it.
void TraceDumpFunctions(Context *c) {
    std::string out = kCrlf + "---------- Begin function table dump ----------" + kCrlf;
    for (int i = 0; i < kKeywordCount; ++i) {
        const VorelKeyword &k = kKeywords[i];
        out += Fmt("%4d,  %d,  %08lX%08lX,  %8lX,  %2d,  %s", (int)k.id, (int)k.kind, (unsigned long)k.maskHigh,
                   (unsigned long)k.maskLow, (unsigned long)k.count, (int)k.nameLen, k.name) +
               kCrlf;
    }
    out += "------------------ Extenders ------------------" + kCrlf;
    out += "----------- End function table dump -----------" + kCrlf + std::string(60, '*') + "\r\n\r\n";
    Append(c->traceFile, out);
}

void TraceDumpVariables(Context *c) {
    std::string out = kCrlf + "---------- Begin variable table dump ----------" + kCrlf;
    VarFrame &f = CurFrame(c);
    // Walks the current frame's slots from 1 to used-1, so slot 0 is never listed. Slots with no
    // kind or no name are skipped.
    for (uint16_t s = 1; f.vars && s < f.used; ++s) {
        const VorelVarRecord &r = f.vars[s];
        if (!r.v.kind || !r.name[0]) continue;
        std::string value;
        // The order decides the label: undefined first, then uninitialized, array and object. Only
        // plain values are written as text.
        if (r.v.kind & VK_UNDEF) value = "<undefined>";
        else if (!IsDefined(r.v.kind)) value = "<uninitialized>";
        else if (r.v.kind & VK_ARRAY) value = "<array>";
        else if (r.v.kind & VK_OBJECT) value = "<complex data type>";
        else {
            VorelValue v{};
            v.v = r.v;
            value = TraceValueText(c, v);
            // Removes the quotes TraceValueText puts around strings, so the dump shows the bare
            // text.
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        }
        char name[VOREL_NAME_FIELD];
        // The name is copied and ended at VOREL_MAX_NAME, so a stored name that fills its whole
        // field still prints as a terminated string.
        memcpy(name, r.name, sizeof name);
        name[VOREL_MAX_NAME] = 0;
        out += Fmt("%-13s  %s", name, value.c_str()) + kCrlf;
    }
    out += "----------- End variable table dump -----------" + kCrlf + std::string(60, '*') + "\r\n\r\n";
    Append(c->traceFile, out);
}

void TraceDumpStructures(Context *c) {
    std::string out = kCrlf + "---------- Begin structure stack dump ----------" + kCrlf;
    for (const std::string &line : StructureStackLines(c)) out += line + kCrlf;
    out += "-------- End structure stack dump --------" + kCrlf + kCrlf;
    Append(c->traceFile, out);
}

void TraceDumpSettings(Context *c) {
    char path[MAX_PATH + 1];
    // Uses the configured settings file or ZOBBATCH.INI. A name with a slash or backslash is used
    // as given. A bare name is looked for in the Windows directory. If that directory cannot be
    // read, the path becomes "\name".
    const char *file = c->settingsFile[0] ? c->settingsFile : "ZOBBATCH.INI";
    if (strchr(file, '\\') || strchr(file, '/')) {
        snprintf(path, sizeof path, "%s", file);
    } else {
        UINT n = GetWindowsDirectoryA(path, MAX_PATH);
        if (!n || n >= MAX_PATH) path[0] = 0;
        snprintf(path + strlen(path), sizeof path - strlen(path), "\\%s", file);
    }
    // All-null arguments flush the profile cache to disk, so the dump shows values written earlier
    // in the run.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);  // flush pending writes
    std::string out = kCrlf + "---------- Begin ZOBBATCH.INI dump ----------" + kCrlf;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        out += "<File not found>" + kCrlf;
    } else {
        DWORD size = GetFileSize(h, nullptr), got = 0;
        std::string text;
        // Files of 64 MiB or more, files whose size cannot be read, and short reads are all shown
        // as a read error instead of their contents.
        if (size != INVALID_FILE_SIZE && size < (64u << 20)) {
            text.resize(size);
            if (!ReadFile(h, text.data(), size, &got, nullptr) || got != size) text = "<Error reading file>\r\n";
        } else {
            text = "<Error reading file>\r\n";
        }
        CloseHandle(h);
        out += text;
        // A CRLF is added when the text does not end with a newline, so the closing marker starts
        // on its own line.
        if (!text.empty() && text.back() != '\n') out += kCrlf;
    }
    out += "----------- End ZOBBATCH.INI dump -----------" + kCrlf + kCrlf;
    Append(c->traceFile, out);
}

// Shows how identifiers are numbered: built-ins from 0, routines from kKeywordCount, and extenders
// after the routines. The "okay" line is written unconditionally.
void TraceDumpIndex(Context *c) {
    std::string out = kCrlf + "------- Begin keyword lookup debug dump -------" + kCrlf;
    out += "QuickLook structure is okay." + kCrlf;
    out += Fmt("VARNAMESIZE: %ld", (long)VOREL_NAME_FIELD) + kCrlf;
    out += Fmt("PARENTSTART: %ld", 0L) + kCrlf;
    out += Fmt("UDFSTART: %ld", (long)kKeywordCount) + kCrlf;
    out += Fmt("ADDONSTART: %ld", (long)(kKeywordCount + c->udfCount)) + kCrlf;
    out += Fmt("NKEYTOKENS: %ld", (long)kKeywordCount) + kCrlf;
    out += Fmt("UDFCOUNT: %ld", (long)c->udfCount) + kCrlf;
    out += "-------- End keyword lookup debug dump --------" + kCrlf + kCrlf;
    Append(c->traceFile, out);
}

// item is matched case-insensitively against four names. Any other name produces an "Invalid
// param" line.
void TraceDumpInternal(Context *c, const char *item) {
    std::string out = kCrlf + "---------- Begin internal info dump -----------" + kCrlf;
    if (_stricmp(item, "structdepth") == 0) out += Fmt("structdepth: %d", (int)c->structDepth);
    else if (_stricmp(item, "routinedepth") == 0) out += Fmt("routinedepth: %d", (int)c->routineDepth);
    else if (_stricmp(item, "udfcount") == 0) out += Fmt("udfcount: %d", (int)c->udfCount);
    else if (_stricmp(item, "errormode") == 0) out += Fmt("errormode: %s", ErrorModeName(c->errorMode));
    else out += Fmt("Invalid param: %s", item);
    out += kCrlf + "----------- End internal info dump ------------" + kCrlf + kCrlf;
    Append(c->traceFile, out);
}

}  // namespace vorel
