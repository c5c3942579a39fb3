// The host: loads the engine library, allocates the blocks it works in,
// binds them through DoDaDllInit, runs script buffers and reads variables
// back out of the host-owned variable table.
#include "vorelhost.h"

#include <cstring>

namespace vorel {

namespace {

// Loaded from the program's own folder when HostOptions gives no dllPath.
constexpr char kDllName[] = "vorelrt.dll";
constexpr char kWindowClass[] = "VorelHostWindow";
// Upper bound on variable table slots, checked in allocate and rebindVariables; the lower bound is
// 2.
constexpr unsigned kMaxCapacity = 65535;
// Longest string, in bytes, that readCallbackText will check and copy from a call-back pointer;
// longer text is cut at this length.
constexpr size_t kMaxCallbackText = 1u << 16;

// The host whose engine call is running on this thread; the call-back has
// no user data of its own, so this is how it finds its Host.
thread_local Host *t_host = nullptr;

// Scoped setter of t_host: it saves the previous value and restores it on destruction, so a nested
// engine call for another Host hands t_host back to the outer one when it returns.
struct ActiveHost {
    Host *saved;
    explicit ActiveHost(Host *h) : saved(t_host) { t_host = h; }
    ~ActiveHost() { t_host = saved; }
};

std::string folderOfProgram() {
    char path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    size_t slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// Reads a NUL-terminated string the engine handed over, refusing pointers
// that do not lead to readable memory.
bool readCallbackText(const void *p, std::string &out) {
    if (!p) return false;
    const char *s = static_cast<const char *>(p);
    if (IsBadStringPtrA(s, kMaxCallbackText)) return false;
    out.assign(s, strnlen(s, kMaxCallbackText));
    return true;
}

// Rounds n up to a multiple of unit; with unit 65536, n 100000 gives 131072 and n 0 gives 0.
size_t roundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// Contiguous committed bytes from `base`, at most `max`.
size_t committedAt(const uint8_t *base, size_t max) {
    // Walks VirtualQuery regions forward from base, taking each committed region's end, and stops
    // at the first region that is not committed or cannot be queried; 8192 committed bytes
    // followed by reserved space give 8192.
    size_t total = 0;
    while (total < max) {
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery(base + total, &mbi, sizeof mbi) || mbi.State != MEM_COMMIT) break;
        size_t regionEnd = static_cast<size_t>(static_cast<const uint8_t *>(mbi.BaseAddress) -
                                               base) + mbi.RegionSize;
        // A region that does not reach past what is already counted would make the loop spin
        // forever, so the walk ends there.
        if (regionEnd <= total) break;
        total = regionEnd;
    }
    // The last region may run past max, so the result is clamped to it.
    return total < max ? total : max;
}

// memcpy reads the field in native byte order without needing the address to be aligned.
uint32_t readU32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeU32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

struct HostAccess {
    static long __stdcall callback(HWND window, HINSTANCE module, DWORD protocol, long func,
                                   void *answer, void *services, DWORD *instance, void *args,
                                   long argc, void *result) {
        // The engine's call-back carries no Host pointer, so a call arriving with no Host active
        // on this thread, such as one made outside any engine call, is answered with 0.
        Host *h = t_host;
        if (!h) return 0;
        return h->onCallback(window, module, protocol, func, answer, services, instance, args,
                             argc, result);
    }
};

VorelCallback Host::callback() { return &HostAccess::callback; }

// ---------------------------------------------------------------------------

std::string systemMessage(DWORD code) {
    char *buf = nullptr;
    // FormatMessageA allocates buf itself; it is released with LocalFree whether or not a message
    // was produced.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char *>(&buf), 0, nullptr);
    std::string s = n && buf ? std::string(buf, n) : std::string();
    if (buf) LocalFree(buf);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    // Trailing CR, LF and spaces are trimmed first; a code with no system text yields "error "
    // followed by the number.
    if (s.empty()) s = "error " + std::to_string(code);
    return s;
}

// Reads the whole file at path into bytes; on failure it leaves a system message in reason and
// returns false.
bool readFileBytes(const std::string &path, std::string &bytes, std::string &reason) {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD err = 0;
    // Under Wine a path like "/tmp/x.vrl" names a Unix file; Wine converts it
    // to its DOS form (usually on Z:). Without Wine the call is absent and the
    // path is used as it is.
    if (path.size() > 1 && path[0] == '/' && path[1] != '/') {
        using ToDos = WCHAR *(__cdecl *)(const char *);
        auto toDos = reinterpret_cast<ToDos>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
        if (toDos) {
            if (WCHAR *dos = toDos(path.c_str())) {
                file = CreateFileW(dos, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                // Captures the error of the DOS-form attempt; the fallback CreateFileA below
                // records its own error only when this one is zero.
                err = GetLastError();
                HeapFree(GetProcessHeap(), 0, dos);
            }
        }
    }
    // The path is tried as it stands when Wine is absent, the conversion fails or the converted
    // path cannot be opened.
    if (file == INVALID_HANDLE_VALUE) {
        file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && !err) err = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) {
        reason = systemMessage(err);
        return false;
    }
    bytes.clear();
    LARGE_INTEGER size{};
    // Files over 0x7FFFFFF0 bytes are refused; when GetFileSizeEx itself fails, size stays zero
    // and the message comes from GetLastError.
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFF0) {
        reason = size.QuadPart > 0x7FFFFFF0 ? "file too large" : systemMessage(GetLastError());
        CloseHandle(file);
        return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    // ReadFile may return fewer bytes than asked, so it loops; a zero-byte read ends the loop and
    // the resize keeps only what was read, so a file that shrank meanwhile gives its shorter
    // content.
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got,
                      nullptr)) {
            reason = systemMessage(GetLastError());
            CloseHandle(file);
            return false;
        }
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    CloseHandle(file);
    return true;
}

// ---------------------------------------------------------------------------

Host::Host() : Host(HostOptions{}) {}

// The dialog catcher is made before the engine is loaded; after a failed load or allocate the
// constructor stops with the first message in error_, creating no window and starting no engine.
Host::Host(HostOptions options) : options_(std::move(options)) {
    if (options_.captureDialogs) {
        catcher_ = std::make_unique<DialogCatcher>(DialogCatcher::Options{true, options_.watchMs});
        if (options_.answerPolicy) catcher_->setPolicy(options_.answerPolicy);
        if (options_.dialogReporter) catcher_->setReporter(options_.dialogReporter);
    }
    if (!load() || !allocate()) return;
    createWindow();
    if (options_.initEngine) initEngine();
}

// The terminate call is passed the window and context block and runs code in the library, so it
// comes before any of them is freed, and FreeLibrary comes last.
Host::~Host() {
    if (initialised_ && doDaDllInit_) {
        // The engine records the call-back it is given here before it ends.
        dllInitRaw(window_, context_, 0, VOREL_INIT_TERMINATE, 0, nullptr,
                   reinterpret_cast<const char *>(callback()));
    }
    catcher_.reset();
    if (context_) GlobalFree(context_);
    if (table_) GlobalFree(table_);
    if (desc_) GlobalFree(desc_);
    if (heap_) VirtualFree(heap_, 0, MEM_RELEASE);
    if (window_) DestroyWindow(window_);
    if (dll_) FreeLibrary(dll_);
}

// Keeps only the first failure; later messages are dropped, so error_ reports the earliest cause.
void Host::fail(const std::string &message) {
    if (error_.empty()) error_ = message;
}

bool Host::load() {
    std::string path = options_.dllPath.empty() ? folderOfProgram() + kDllName : options_.dllPath;
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own folder the first
    // place its dependencies are searched.
    dll_ = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll_) {
        DWORD err = GetLastError();
        fail("cannot load '" + path + "': " + systemMessage(err));
        return false;
    }
    // Each missing required export is recorded through fail, but all three lookups still run; the
    // result then comes from ok().
    auto find = [&](const char *name) -> FARPROC {
        FARPROC p = GetProcAddress(dll_, name);
        if (!p) fail("'" + path + "' does not export " + name);
        return p;
    };
    doDaDllInit_ = reinterpret_cast<DoDaDllInitFn>(reinterpret_cast<void (*)()>(find("DoDaDllInit")));
    processDaBatBuffer_ =
        reinterpret_cast<ProcessFn>(reinterpret_cast<void (*)()>(find("ProcessDaBatBuffer")));
    dllServices_ = reinterpret_cast<ServicesFn>(reinterpret_cast<void (*)()>(find("DLLServices")));
    // Only needed for loadString(); its absence does not stop scripts.
    loadMyString_ = reinterpret_cast<LoadStringFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll_, "LoadMyString")));
    return ok();
}

bool Host::allocate() {
    // Capacity must lie in 2..65535; the table takes capacity_ times the record size, zero-filled
    // so every slot starts empty.
    if (options_.varCapacity < 2 || options_.varCapacity > kMaxCapacity) {
        fail("variable table capacity must be 2.." + std::to_string(kMaxCapacity));
        return false;
    }
    context_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, VOREL_CONTEXT_SIZE);
    capacity_ = options_.varCapacity;
    table_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity_ * sizeof(VorelVarRecord));
    if (!context_ || !table_) {
        fail("cannot allocate the engine blocks: " + systemMessage(GetLastError()));
        return false;
    }

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize ? si.dwPageSize : 4096;
    // Example: heapReserve 100000 with 64 KiB granularity reserves 131072 bytes; heapCommit 5000
    // with 4096-byte pages commits 8192, and a zero heapCommit commits one page.
    size_t reserve = roundUp(options_.heapReserve, si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536);
    size_t commit = roundUp(options_.heapCommit ? options_.heapCommit : page, page);
    if (commit > reserve) commit = reserve;
    // The rounded sizes are written back because initEngine passes heapCommit to the engine and
    // heapCommitted uses heapReserve as its limit.
    options_.heapReserve = reserve;
    options_.heapCommit = commit;
    heap_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_READWRITE));
    // Only the first commit bytes are usable at first; the rest of the reservation stays
    // uncommitted for the engine to commit later.
    if (!heap_ || !VirtualAlloc(heap_, commit, MEM_COMMIT, PAGE_READWRITE)) {
        fail("cannot reserve the string heap: " + systemMessage(GetLastError()));
        return false;
    }

    // The descriptor the engine keeps up to date when it commits more of the
    // region. Its first byte marks it as present; base and size start out as
    // the host set them up.
    desc_ = static_cast<uint8_t *>(GlobalAlloc(GPTR, VOREL_HEAP_DESC_SIZE));
    if (!desc_) {
        fail("cannot allocate the heap descriptor");
        return false;
    }
    desc_[0] = 1;
    // Base address and committed size go into the descriptor as 32-bit fields at their
    // VOREL_HEAP_DESC offsets.
    writeU32(desc_ + VOREL_HEAP_DESC_BASE, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(heap_)));
    writeU32(desc_ + VOREL_HEAP_DESC_COMMITTED, static_cast<uint32_t>(commit));
    return true;
}

void Host::createWindow() {
    HINSTANCE self = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = self;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when an earlier Host registered it
    // Hidden; it gives the engine an owner for its dialogs and a title for
    // its error dialog. Without a display there is no window, and the engine
    // gets a null one.
    window_ = CreateWindowExA(0, kWindowClass, options_.windowTitle.c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr, self, nullptr);
}

// Runs four start-up modes in order, stopping at the first unexpected result: interface check,
// defaults, variable table, string heap.
bool Host::initEngine() {
    if (!doDaDllInit_) return false;
    auto expect = [&](long got, long want, const char *what) {
        if (got == want) return true;
        fail(std::string("DoDaDllInit ") + what + " returned " + std::to_string(got) +
             ", expected " + std::to_string(want));
        return false;
    };
    init_.check = dllInit(VOREL_INIT_CHECK, VOREL_INTERFACE_VALUE);
    if (!expect(init_.check, VOREL_INTERFACE_OK, "mode 0 (interface check)")) return false;

    init_.defaults = dllInit(VOREL_INIT_DEFAULTS, 0, 0, options_.productName.c_str(), nullptr);
    if (!expect(init_.defaults, VOREL_INIT_DEFAULTS_OK, "mode 1 (defaults)")) return false;
    // Set as soon as defaults succeed, so the destructor sends the terminate call even if a later
    // binding fails.
    initialised_ = true;

    // Mode 2 gets the table handle as a DWORD, the slot count, and the settings section and file.
    init_.bindVars = dllInit(VOREL_INIT_BIND_VARS,
                             static_cast<DWORD>(reinterpret_cast<uintptr_t>(table_)), capacity_,
                             options_.settingsSection.c_str(), options_.settingsFile.c_str());
    if (!expect(init_.bindVars, 1, "mode 2 (variable table)")) return false;

    // Mode 3 gets the heap address, the committed size and, as the second text argument, the
    // descriptor the engine keeps up to date.
    init_.bindHeap = dllInit(VOREL_INIT_BIND_HEAP,
                             static_cast<DWORD>(reinterpret_cast<uintptr_t>(heap_)),
                             static_cast<DWORD>(options_.heapCommit), nullptr,
                             reinterpret_cast<const char *>(desc_));
    return expect(init_.bindHeap, 1, "mode 3 (string heap)");
}

long Host::dllInit(short mode, DWORD value, DWORD count, const char *text1, const char *text2) {
    return dllInitRaw(window_, context_, value, mode, count, text1, text2);
}

// Every engine init call passes through here with this Host active on the thread, so call-backs
// made during it reach onCallback.
long Host::dllInitRaw(HWND window, HGLOBAL context, DWORD value, short mode, DWORD count,
                      const char *text1, const char *text2) {
    if (!doDaDllInit_) return 0;
    ActiveHost active(this);
    long r = doDaDllInit_(window, context, value, mode, count, text1, text2);
    // A successful defaults call on this Host's own context marks it initialised, whether it came
    // from initEngine or from a direct dllInit.
    if (mode == VOREL_INIT_DEFAULTS && context == context_ && r == VOREL_INIT_DEFAULTS_OK)
        initialised_ = true;
    return r;
}

// Binds a new zeroed table; only when the engine returns 1 is the old table freed and replaced,
// otherwise the new block is freed and the old binding kept. A capacity outside 2..65535 or a
// failed allocation returns 0 without calling the engine.
long Host::rebindVariables(unsigned capacity) {
    if (capacity < 2 || capacity > kMaxCapacity) return 0;
    HGLOBAL fresh = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity * sizeof(VorelVarRecord));
    if (!fresh) return 0;
    long r = dllInit(VOREL_INIT_BIND_VARS, static_cast<DWORD>(reinterpret_cast<uintptr_t>(fresh)),
                     capacity, options_.settingsSection.c_str(), options_.settingsFile.c_str());
    if (r == 1) {
        if (table_) GlobalFree(table_);
        table_ = fresh;
        capacity_ = capacity;
    } else {
        GlobalFree(fresh);
    }
    return r;
}

// ---------------------------------------------------------------------------

long Host::services(short request, const char *p1, const char *p2, long p3, long p4) {
    // Returns 0 when the services export or the context block is missing; null texts are passed as
    // empty strings.
    if (!dllServices_ || !context_) return 0;
    ActiveHost active(this);
    return dllServices_(context_, request, p1 ? p1 : "", p2 ? p2 : "", p3, p4);
}

long Host::setIncludeMode(long mode) { return services(VOREL_SVC_SET_INCLUDE, "", "", mode, 0); }
long Host::setNotifyMask(long mask) { return services(VOREL_SVC_SET_NOTIFY, "", "", mask, 0); }
// Both codes are read after each run by runBlock.
long Host::runResultCode() { return services(VOREL_SVC_RUN_RESULT); }
long Host::finalErrorCode() { return services(VOREL_SVC_FINAL_ERROR); }

// Stores the keyword table passed to the engine on each run; a non-empty table gets a zero entry
// appended as its end mark, and an empty one is passed as null.
void Host::setKeywords(std::vector<VorelKeyword> keywords) {
    keywords_ = std::move(keywords);
    if (!keywords_.empty()) {
        VorelKeyword end{};
        keywords_.push_back(end);  // nameLen 0 ends the table
    }
}

// Text runs get one zero byte after the data, raw bytes two; both come from the zero-filled block
// in runBlock, so "abc" becomes a 4-byte block.
RunResult Host::run(const std::string &text) {
    return runBlock(text.data(), text.size(), 1);
}

RunResult Host::runBytes(const void *data, size_t size) { return runBlock(data, size, 2); }

// A read failure is reported like an engine failure: processed -1, the reason in hostError, and
// the result kept as last_.
RunResult Host::runFile(const std::string &path) {
    std::string bytes, reason;
    if (!readFileBytes(path, bytes, reason)) {
        RunResult r;
        r.processed = -1;
        r.hostError = "cannot read '" + path + "': " + reason;
        last_ = r;
        return r;
    }
    return runBytes(bytes.data(), bytes.size());
}

RunResult Host::runBlock(const void *data, size_t size, size_t terminators) {
    RunResult r;
    // Without a loaded engine nothing runs; the first recorded error, if any, becomes hostError.
    if (!ok() || !processDaBatBuffer_) {
        r.processed = -1;
        r.hostError = error_.empty() ? "the engine is not loaded" : error_;
        last_ = r;
        return r;
    }
    // GMEM_ZEROINIT leaves the extra terminator bytes zero after the copied data.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + terminators);
    if (!block) {
        r.processed = -1;
        r.hostError = "cannot allocate the script block";
        last_ = r;
        return r;
    }
    if (void *p = GlobalLock(block)) {
        if (size) std::memcpy(p, data, size);
        GlobalUnlock(block);
    }
    // The dialog count taken here and the cleared notes_ make the result hold only the dialogs and
    // notifications of this run.
    size_t mark = dialogMark();
    notes_.clear();
    {
        // The active-host scope covers only the engine call; the two service queries below set
        // their own.
        ActiveHost active(this);
        const VorelKeyword *kw = keywords_.empty() ? nullptr : keywords_.data();
        r.processed = processDaBatBuffer_(window_, context_, block, callback(), kw);
    }
    // The engine may have reallocated the block; the handle stays the same.
    GlobalFree(block);
    r.runResult = runResultCode();
    r.finalError = finalErrorCode();
    r.dialogs = dialogsSince(mark);
    r.notifications = notes_;
    last_ = r;
    return r;
}

// ---------------------------------------------------------------------------

long Host::onCallback(HWND window, HINSTANCE module, DWORD protocol, long func, void *answer,
                      void *services, DWORD *instance, void *args, long argc, void *result) {
    // Every call-back is appended to notes_ in arrival order.
    Notification n;
    n.func = func;
    // A negative func is a notification: args and result are read as text where they point to
    // readable strings, the handler sees it before it is stored, and the engine gets 0.
    if (func < 0) {
        n.hasText = readCallbackText(args, n.text);
        n.hasExtra = readCallbackText(result, n.extra);
        if (options_.notificationHandler) options_.notificationHandler(n);
        notes_.push_back(std::move(n));
        return 0;
    }
    // Other calls are keyword calls, recorded by func only and passed to keywordHandler_, whose
    // value goes back to the engine; without a handler the engine gets 0.
    notes_.push_back(std::move(n));
    if (!keywordHandler_) return 0;
    HostKeywordCall call{window, module, protocol, func, answer, services, instance, args, argc, result};
    return keywordHandler_(call);
}

// ---------------------------------------------------------------------------

uint8_t *Host::heapBase() const {
    // The descriptor's base, which the engine keeps current, takes precedence; a zero base falls
    // back to the block reserved in allocate.
    if (desc_) {
        uint32_t base = readU32(desc_ + VOREL_HEAP_DESC_BASE);
        if (base) return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(base));
    }
    return heap_;
}

size_t Host::heapCommitted() const {
    uint8_t *base = heapBase();
    // Counts committed bytes from the current base, at most the reserved size; 0 when there is no
    // heap.
    return base ? committedAt(base, options_.heapReserve) : 0;
}

// Turns one table record into a VarView, reading string values from the heap by offset.
VarView Host::decode(unsigned slot, const VorelVarRecord &rec) const {
    VarView v;
    v.slot = slot;
    // The name is at most VOREL_NAME_FIELD - 1 bytes; the field's last byte holds flags such as
    // the global bit.
    v.name.assign(rec.name, strnlen(rec.name, VOREL_NAME_FIELD - 1));
    v.global = (static_cast<uint8_t>(rec.name[VOREL_NAME_FIELD - 1]) & VOREL_VARFLAG_GLOBAL) != 0;
    v.kind = rec.v.kind;
    v.i = rec.v.i;
    v.d = rec.v.d;
    v.str = rec.v.str;
    v.wstr = rec.v.wstr;
    const uint8_t *base = heapBase();
    size_t limit = heapCommitted();
    // str is an offset into the heap; narrow text is read only for non-array strings whose offset
    // is nonzero and inside the committed bytes, and strnlen stops at the committed end if no NUL
    // comes first.
    if (base && (v.kind & VK_STRING) && !(v.kind & VK_ARRAY) && v.str && v.str < limit) {
        const char *s = reinterpret_cast<const char *>(base + v.str);
        v.text.assign(s, strnlen(s, limit - v.str));
    }
    // Wide text needs at least two bytes before the committed end; its length is counted in whole
    // wchar_t units that fit in the remaining bytes.
    if (base && (v.kind & VK_WSTRING) && v.wstr && v.wstr + 1 < limit) {
        const wchar_t *w = reinterpret_cast<const wchar_t *>(base + v.wstr);
        size_t max = (limit - v.wstr) / sizeof(wchar_t), n = 0;
        while (n < max && w[n]) ++n;
        v.wtext.assign(w, n);
    }
    return v;
}

// Lists every used slot from 1 up; slot 0 is never read.
std::vector<VarView> Host::vars() const {
    std::vector<VarView> out;
    if (!table_) return out;
    auto *recs = static_cast<const VorelVarRecord *>(GlobalLock(table_));
    if (!recs) return out;
    unsigned slots = capacity_;
    // If the block is smaller than capacity_ records, only the records it holds are read.
    size_t bytes = GlobalSize(table_);
    if (bytes / sizeof(VorelVarRecord) < slots) slots = static_cast<unsigned>(bytes / sizeof(VorelVarRecord));
    for (unsigned i = 1; i < slots; ++i) {
        const VorelVarRecord &rec = recs[i];
        // A slot counts as used only when it has both a name and a nonzero kind.
        if (rec.name[0] && rec.v.kind) out.push_back(decode(i, rec));
    }
    GlobalUnlock(table_);
    return out;
}

// Only ASCII A-Z are lowercased and the match is exact, so only lowercase names in the table can
// be found; the first matching slot wins, and the whole table is decoded on each call.
std::optional<VarView> Host::var(const std::string &name) const {
    std::string want = name;
    for (char &c : want)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (auto &v : vars())
        if (v.name == want) return v;
    return std::nullopt;
}

// ---------------------------------------------------------------------------

void Host::setAnswerPolicy(AnswerPolicy policy) {
    // Without dialog capture there is no catcher and the policy is ignored.
    if (catcher_) catcher_->setPolicy(std::move(policy));
}

std::vector<DialogRecord> Host::dialogs() const {
    return catcher_ ? catcher_->records() : std::vector<DialogRecord>{};
}

// With no catcher the mark is 0 and dialogsSince returns nothing.
size_t Host::dialogMark() const { return catcher_ ? catcher_->count() : 0; }

std::vector<DialogRecord> Host::dialogsSince(size_t mark) const {
    return catcher_ ? catcher_->since(mark) : std::vector<DialogRecord>{};
}

// Returns an empty string when the export or context is missing, the lock fails or the engine
// returns 0 or less; otherwise the text up to its first NUL, at most 4096 bytes.
std::string Host::loadString(UINT id) {
    if (!loadMyString_ || !context_) return {};
    // The engine is given the locked context pointer rather than the handle, and the block is
    // unlocked once the call returns.
    void *ctx = GlobalLock(context_);
    if (!ctx) return {};
    std::string buf(4096, '\0');
    int n;
    {
        ActiveHost active(this);
        n = loadMyString_(ctx, dll_, id, buf.data(), static_cast<int>(buf.size()));
    }
    GlobalUnlock(context_);
    if (n <= 0) return {};
    buf.resize(strnlen(buf.data(), buf.size()));
    return buf;
}

}  // namespace vorel
