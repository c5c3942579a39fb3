// Host entry points: DllMain, DoDaDllInit, ProcessDaBatBuffer and the host
// requests of DLLServices.
#include "active_run.h"
#include "chars.h"
#include "context.h"
#include "dispatch.h"
#include "extender.h"
#include "errors.h"
#include "heap.h"
#include "loader.h"
#include "messages.h"
#include "msgids.h"
#include "params.h"
#include "pump.h"
#include "calls.h"
#include "routines.h"
#include "runloop.h"
#include "statement.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"
#include "reporter.h"
#include "trace.h"
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace vorel {

HINSTANCE g_module = nullptr;

namespace {

volatile LONG g_busy = 0;
bool g_firstInitDone = false;

struct PlatformFlags {
    DWORD major, minor, build;
    bool nt;
    bool wow64;
    bool dbcs;
} g_platform;

// Serialises callers of DoDaDllInit: waits while another caller is inside.
struct BusyGuard {
    BusyGuard() {
        while (InterlockedCompareExchange(&g_busy, 1, 0) != 0) Sleep(50);
    }
    ~BusyGuard() { InterlockedExchange(&g_busy, 0); }
};

// A context block is used only when it is at least as large as a host must
// allocate it: a smaller one is refused like one that cannot be locked.
bool ContextBlockFits(HGLOBAL handle) { return handle && GlobalSize(handle) >= VOREL_CONTEXT_SIZE; }

// Whether [p, p + size) is committed, writable memory of this process.
bool WritableRange(const void *p, size_t size) {
    const uint8_t *at = static_cast<const uint8_t *>(p);
    if (!at || (uintptr_t)at + size < (uintptr_t)at) return false;
    const uint8_t *end = at + size;
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    while (at < end) {
        MEMORY_BASIC_INFORMATION mi;
        if (!VirtualQuery(at, &mi, sizeof mi)) return false;
        if (mi.State != MEM_COMMIT || !(mi.Protect & writable) || (mi.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
            return false;
        const uint8_t *next = static_cast<const uint8_t *>(mi.BaseAddress) + mi.RegionSize;
        if (next <= at) return false;
        at = next;
    }
    return true;
}

struct Locked {
    HGLOBAL h;
    void *p;
    explicit Locked(HGLOBAL handle) : h(handle), p(ContextBlockFits(handle) ? GlobalLock(handle) : nullptr) {}
    ~Locked() {
        if (p) GlobalUnlock(h);
    }
    Context *ctx() const { return static_cast<Context *>(p); }
};

LRESULT CALLBACK NotifyWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void CopyId(char *dst, const char *src) {
    dst[0] = 0;
    if (src) {
        strncpy(dst, src, kHostIdMax);
        dst[kHostIdMax] = 0;
    }
}

// A numeric setting from the registry, under the settings file's name.
int ReadSetting(Context *c, const char *section, const char *key, int def) {
    std::string file = c->settingsFile[0] ? c->settingsFile : "ZOBBATCH.INI";
    size_t dot = file.find('.');
    if (dot != std::string::npos) file.resize(dot);
    std::string path = "Software\\Corvane\\Settings\\" + file + "\\" + section;
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return def;
    char buf[64];
    DWORD size = sizeof buf - 1, type = 0;
    LONG r = RegQueryValueExA(k, key, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || type != REG_SZ) return def;
    buf[size] = 0;
    const char *p = buf;
    while (*p == ' ') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    int v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    return neg ? -v : v;
}

void FirstInit() {
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&vi);
#pragma GCC diagnostic pop
    g_platform.major = vi.dwMajorVersion;
    g_platform.minor = vi.dwMinorVersion;
    g_platform.build = vi.dwBuildNumber;
    g_platform.nt = vi.dwPlatformId == VER_PLATFORM_WIN32_NT;
    g_platform.dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
    typedef BOOL(WINAPI * IsWow64Fn)(HANDLE, PBOOL);
    BOOL wow = FALSE;
    if (auto fn = reinterpret_cast<IsWow64Fn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process"))))
        fn(GetCurrentProcess(), &wow);
    g_platform.wow64 = wow != FALSE;
    InitCharTables();
    InitScramble();
    BuildKeywordIndex();
}

bool RegisterClasses() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NotifyWndProc;
    wc.hInstance = g_module;
    wc.lpszClassName = "VorelNotify";
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    return true;
}

long InitDefaults(HGLOBAL handle, const char *product) {
    Locked lk(handle);
    Context *c = lk.ctx();
    if (!c) return 0;
    if (!g_firstInitDone) {
        FirstInit();
        if (!RegisterClasses()) return 0;
        g_firstInitDone = true;
    }
    c->selfHandle = handle;
    CopyId(c->productName, product);
    c->sounds = ReadSetting(c, "MAIN", "Sounds", 0);
    c->prettyDialogs = ReadSetting(c, "MAIN", "PrettyDialogs", 1);
    c->decimals = -1;
    c->errorMode = 1;
    c->codePage = CP_ACP;
    c->includeMode = 0;
    c->runningUdf = kMainScript;
    c->waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    c->arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    c->curCursor = c->arrowCursor;
    RunFamilyInitHooks(c);
    DWORD secs = (DWORD)(GetTickCount64() / 1000 + (DWORD)time(nullptr));
    DWORD tick = GetTickCount();
    // Seeded from the clock; 64-bit arithmetic and a non-zero divisor.
    uint64_t seed = tick ? (uint64_t)secs % tick : secs;
    c->randomSeed = (uint32_t)(seed == 1 ? seed + tick : seed);
    HDC dc = GetDC(nullptr);
    if (dc) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
        TEXTMETRICA tm;
        if (GetTextMetricsA(dc, &tm)) {
            c->fixedFontHeight = tm.tmHeight;
            c->fixedFontWidth = tm.tmAveCharWidth;
        }
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    c->initialized = 1;
    return VOREL_INIT_DEFAULTS_OK;
}

long BindVars(HWND window, HGLOBAL handle, DWORD table, DWORD capacity, const char *section, const char *file) {
    Locked lk(handle);
    Context *c = lk.ctx();
    if (!c) return 0;
    HGLOBAL tbl = reinterpret_cast<HGLOBAL>((uintptr_t)table);
    uint16_t cap = (uint16_t)(capacity > 65535 ? 65535 : capacity);
    // The table must hold its declared capacity (slot 0 at least): the
    // engine writes every slot up to it.
    if (!tbl || !cap || GlobalSize(tbl) < (SIZE_T)cap * sizeof(VorelVarRecord)) return 0;
    VorelVarRecord *vars = static_cast<VorelVarRecord *>(GlobalLock(tbl));
    if (!vars) return 0;
    memset(&vars[0], 0, sizeof vars[0]);
    vars[0].v.kind = VK_UNDEF;
    GlobalUnlock(tbl);
    c->hostWindow = window;
    CopyId(c->settingsSection, section);
    CopyId(c->settingsFile, file);
    BindVariableTable(c, tbl, cap);
    PumpMessages(c);
    return 1;
}

long BindHeap(HGLOBAL handle, DWORD base, DWORD committed, const char *desc) {
    if (!base) return 0;
    // The committed part must hold the heap's own header and one block, and
    // really be committed and writable; so must the descriptor the engine
    // writes when the heap grows.
    uint8_t *heap = reinterpret_cast<uint8_t *>((uintptr_t)base);
    if (committed < kHeapMinCommit || !WritableRange(heap, committed)) return 0;
    if (desc && (!WritableRange(desc, 1) || (desc[0] && !WritableRange(desc, VOREL_HEAP_DESC_SIZE)))) return 0;
    Locked lk(handle);
    Context *c = lk.ctx();
    if (!c) return 0;
    HeapFormat(c, heap, committed,
               reinterpret_cast<uint8_t *>(const_cast<char *>(desc)));
    GetCurrentDirectoryA(sizeof c->currentDir, c->currentDir);
    if (c->currentDir[0] && c->currentDir[1] == ':') {
        char name[4] = {'=', c->currentDir[0], ':', 0};
        SetEnvironmentVariableA(name, c->currentDir);
    }
    PumpMessages(c);
    return 1;
}

long Terminate(HGLOBAL handle, const char *callback) {
    Locked lk(handle);
    Context *c = lk.ctx();
    if (!c) return 0;
    if (callback) c->callback = reinterpret_cast<VorelCallback>(const_cast<char *>(callback));
    // Each family releases what it holds (files, buffers, libraries).
    RunFamilyTerminateHooks(c);
    FreeRoutines(c);
    for (int i = 0; i < 4; ++i) PumpMessages(c, true);
    PumpMessages(c, true);
    c->initialized = 0;
    return 1;
}

}  // namespace

// Runs one script buffer; see the host protocol in vorel.h.
static long RunBuffer(HWND window, HGLOBAL ctxHandle, HGLOBAL script, VorelCallback callback,
                      const VorelKeyword *hostKeywords) {
    Locked lk(ctxHandle);
    Context *c = lk.ctx();
    if (!c) return 0;
    c->hostWindow = window;
    // Every run starts with its own outcome: a run that cannot be set up
    // leaves no result or final error of an earlier one behind.
    Run(c) = RunState{};
    // Set before the buffer is loaded: an include error is reported to it.
    c->callback = callback;
    if (!script) return 0;
    uint8_t *buf = static_cast<uint8_t *>(GlobalLock(script));
    if (!buf) return 0;
    SIZE_T blockSize = GlobalSize(script);
    // The text ends at its terminator, bounded by the block.
    size_t len = strnlen(reinterpret_cast<char *>(buf), blockSize);
    if (len >= 2 && ((buf[0] == 0xFF && buf[1] == 0xFE) || (buf[0] == 0xFE && buf[1] == 0xFF))) {
        int n = ConvertUtf16(buf, (uint32_t)blockSize);
        if (n <= 0) { GlobalUnlock(script); return 0; }
        len = (size_t)n;
    }
    if (len >= blockSize) {
        // No terminator inside the block: make room for one.
        GlobalUnlock(script);
        if (!GlobalReAlloc(script, len + 1, GMEM_MOVEABLE)) return 0;
        buf = static_cast<uint8_t *>(GlobalLock(script));
        if (!buf) return 0;
        buf[len] = 0;
    }
    NormalizeLineEnds(reinterpret_cast<char *>(buf), len);
    if ((c->includeMode & VOREL_INCLUDE_EXPAND) && len) {
        std::string text;
        ExpandResult r{-1, {}};
        try {
            text.assign(reinterpret_cast<char *>(buf), len);
            // Relative include names are looked up first in the folder of
            // the script's file, when the host named one.
            std::string dir = c->scriptPath;
            size_t cut = dir.find_last_of("\\/");
            dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
            r = ExpandIncludes(text, c->scriptPath, dir, 0);
        } catch (...) {
            r.result = -1;  // no memory for the work copy
        }
        if (r.result < 1) {
            GlobalUnlock(script);
            c->lineText[0] = 0;
            if (r.result == -1) {
                AddExtraInfo(c, Message(c, msg::WorkBufferAllocFailed).c_str());
                ReportError(c, msg::WorkBufferAllocFailed, Message(c, msg::ExecutionError).c_str());
            } else if (r.result == -2) {
                ReportError(c, msg::IncludeNesting, Message(c, msg::ExecutionError).c_str());
            } else if (r.result == -3) {
                ReportError(c, msg::ScriptTooLarge, r.file.c_str());
            } else {
                ReportError(c, msg::IncludeFileError, r.file.c_str());
            }
            c->error = 0;
            return 0;
        }
        GlobalUnlock(script);
        if (GlobalSize(script) < text.size() + 1 && !GlobalReAlloc(script, text.size() + 1, GMEM_MOVEABLE)) return 0;
        buf = static_cast<uint8_t *>(GlobalLock(script));
        if (!buf) return 0;
        memcpy(buf, text.c_str(), text.size() + 1);
        len = text.size();
    }
    ScrambleBytes(buf, (uint32_t)len + 1, 0);

    VarFrame &f0 = c->frames[0];
    f0.vars = f0.handle ? static_cast<VorelVarRecord *>(GlobalLock(f0.handle)) : nullptr;
    if (!f0.vars || !c->heapBase) {
        if (f0.vars) GlobalUnlock(f0.handle);
        f0.vars = nullptr;
        GlobalUnlock(script);
        return 0;
    }
    HWND parent = window ? GetParent(window) : nullptr;
    c->ownerWindow = parent ? parent : window;
    Run(c) = RunState{};
    Handlers(c) = HandlerState{};
    Level(c) = LevelState{};
    ResetStatements(c);
    TraceRunStart(c);
    c->callback = callback;
    c->hostKeywords = hostKeywords;
    ReaderState &reader = Reader(c);
    reader.scriptHandle = script;
    reader.script = buf;
    reader.scriptLen = (uint32_t)len;
    reader.scriptBase = 0;
    reader.readPos = 0;
    reader.runningUdf = kMainScript;
    c->curCursor = c->waitCursor;
    WaitWithPump(c, 20);
    PumpMessages(c);
    SetCursor(c->curCursor);

    RunFamilyStartHooks(c);
    if (c->hasPendingParams) {
        c->hasPendingParams = 0;
        try {
            SplitParameters(c, c->pendingParams);
        } catch (...) {
            // No memory for the pieces: the script starts without them.
        }
        c->error = 0;
    }
    if (c->notifyMask & VOREL_NOTIFY_SCRIPT) NotifyHost(c, VOREL_NOTE_SCRIPT, c->scriptPath);
    int result;
    {
        ActiveRunScope active(c);
        result = RunMainLoop(c);
    }
    ReleaseSpareTables(c);
    c->runResult = result;
    if (!c->finalError) c->finalError = c->error;
    c->error = 0;

    c->curCursor = c->arrowCursor;
    WaitWithPump(c, 20);
    PumpMessages(c);
    SetCursor(c->curCursor);
    c->script = nullptr;
    GlobalUnlock(script);
    GlobalUnlock(f0.handle);
    f0.vars = nullptr;
    return 1;
}

}  // namespace vorel

using namespace vorel;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    g_module = instance;
    return TRUE;
}

// No C++ exception may leave an exported entry point: the host cannot
// unwind it. One that reaches an entry point is a failed allocation, and the
// call fails as any other that cannot be done. A run turns such failures into
// error 3096 by itself (per statement), so these guards are the last line.
extern "C" long __stdcall DoDaDllInit(HWND window, HGLOBAL context, DWORD value, short mode, DWORD count,
                                      const char *text1, const char *text2) try {
    BusyGuard busy;
    switch (mode) {
    case VOREL_INIT_CHECK:
        if (((value >> 8) & 0xFF) == 19) return VOREL_INTERFACE_OK;
        MessageBoxA(window, "Version Interface Incompatible", "DLL mismatch", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        return 0;
    case VOREL_INIT_DEFAULTS:
        return InitDefaults(context, text1);
    case VOREL_INIT_BIND_VARS:
        return BindVars(window, context, value, count, text1, text2);
    case VOREL_INIT_BIND_HEAP:
        return BindHeap(context, value, count, text2);
    case VOREL_INIT_TERMINATE:
        return Terminate(context, text2);
    default:
        return 0;
    }
} catch (...) {
    return 0;
}

extern "C" long __stdcall ProcessDaBatBuffer(HWND window, HGLOBAL context, HGLOBAL script, VorelCallback callback,
                                             const VorelKeyword *hostKeywords) try {
    return RunBuffer(window, context, script, callback, hostKeywords);
} catch (...) {
    return 0;
}

extern "C" long __stdcall DLLServices(HGLOBAL engine, short request, const char *p1, const char *p2, long p3, long p4) try {
    Locked lk(engine);
    Context *c = lk.ctx();
    if (!c) return 0;
    long r = 0;
    switch (request) {
    case VOREL_SVC_SET_INCLUDE:
        r = (long)c->includeMode;
        c->includeMode = (uint32_t)p3 & 3;
        break;
    case VOREL_SVC_SET_NOTIFY:
        r = (long)c->notifyMask;
        c->notifyMask = (uint32_t)p3;
        break;
    case VOREL_SVC_RUN_RESULT:
        r = c->runResult;
        break;
    case VOREL_SVC_FINAL_ERROR:
        r = c->finalError;
        break;
    case VOREL_SVC_SET_PARAMS:
        snprintf(c->pendingParams, sizeof c->pendingParams, "%s", p1 ? p1 : "");
        c->hasPendingParams = 1;
        r = 1;
        break;
    case VOREL_SVC_SET_BACKGROUND:
        r = c->background;
        c->background = p3 ? 1 : 0;
        if (p1 && *p1) snprintf(c->backgroundLog, sizeof c->backgroundLog, "%s", p1);
        break;
    case VOREL_SVC_SET_SCRIPT_PATH:
        snprintf(c->scriptPath, sizeof c->scriptPath, "%s", p1 ? p1 : "");
        r = 1;
        break;
    case VOREL_SVC_SET_UNATTENDED:
        r = c->unattended;
        c->unattended = p3 ? 1 : 0;
        break;
    case VOREL_SVC_SET_TRACE:
        r = c->hostTraceFile[0] ? 1 : 0;
        snprintf(c->hostTraceFile, sizeof c->hostTraceFile, "%s", p3 && p1 ? p1 : "");
        break;
    default:
        // The requests of extenders (0 for any other number).
        if (!ExtenderServiceRequest(c, request, p1, p2, p3, p4, &r)) r = 0;
        break;
    }
    return r;
} catch (...) {
    return 0;
}
