// vorelhost.h - the host side of Vorel: loads vorelrt.dll, gives it the
// memory it works in, runs scripts, reads variables back and answers every
// dialog the engine shows so that nothing waits for a person.
//
// A Host drives one engine exactly as a host program does:
//   LoadLibrary; DoDaDllInit modes 0, 1, 2, 3; ProcessDaBatBuffer per script;
//   DoDaDllInit mode 99; free the blocks; FreeLibrary.
// Everything happens on the thread that created the Host; call run() and the
// other engine calls from that thread only.
#ifndef VORELHOST_H
#define VORELHOST_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorel.h"

namespace vorel {

// ---------------------------------------------------------------------------
// Dialogs

struct DialogControl {
    int id = 0;
    std::string className;  // "Static", "Button", "Edit", ...
    std::string text;
};

struct DialogButton {
    int id = 0;
    std::string label;      // as shown, with its "&" mnemonic marks
};

struct DialogRecord {
    std::string title;
    // Message box: the text of its message (the static control 0xFFFF).
    // Other dialogs: the non-empty texts of every control that is not a
    // push button, in control order, one per line.
    std::string text;
    bool messageBox = false;
    std::vector<DialogControl> controls;  // every child control, in order
    std::vector<DialogButton> buttons;    // push buttons, in order
    int answer = 0;          // button id sent; 0 when the dialog was left alone
    bool byWatcher = false;  // closed by the watcher rather than the hook
    DWORD thread = 0;        // thread that owns the dialog

    bool hasButton(int id) const;
    std::string label(int id) const;  // label of button `id`, "" if none
};

// Chooses the button id that answers a dialog. A value <= 0 leaves the
// dialog alone (the watcher still closes it when it stays open too long).
// May be called on the watcher thread as well as on the dialog's own thread.
using AnswerPolicy = std::function<int(const DialogRecord &)>;

// The default answer: OK (1) when present, then Cancel, No, Abort, Continue,
// Ignore; otherwise the first button that does not retry; otherwise the
// first button; IDCANCEL when the dialog has no push button at all.
// For the engine's error dialog ("&Continue" 1, "&Exit" 2) this is Continue.
int defaultAnswer(const DialogRecord &dialog);

// Reads title, controls, buttons and text of a dialog window. Works across
// threads of this process (texts are fetched with a time-out).
DialogRecord inspectDialog(HWND dialog);

// Captures and answers the dialogs (windows of class "#32770") of one
// thread through a WH_CBT hook, and runs a watcher thread that closes any
// dialog of the process that stays open longer than `watchMs`.
class DialogCatcher {
public:
    struct Options {
        bool hook = true;        // install the hook on the calling thread
        unsigned watchMs = 4000; // 0: no watcher thread
    };

    DialogCatcher();
    explicit DialogCatcher(Options options);
    ~DialogCatcher();
    DialogCatcher(const DialogCatcher &) = delete;
    DialogCatcher &operator=(const DialogCatcher &) = delete;

    bool hooked() const { return hook_ != nullptr; }
    DWORD thread() const { return thread_; }

    void setPolicy(AnswerPolicy policy);
    // Called once per captured dialog, after it has been answered.
    void setReporter(std::function<void(const DialogRecord &)> reporter);

    size_t count() const;
    std::vector<DialogRecord> records() const;
    std::vector<DialogRecord> since(size_t mark) const;
    void clear();

private:
    struct Impl;
    friend struct CatcherAccess;  // the hook procedure
    void handle(HWND dialog, bool byWatcher);
    void watch();

    HHOOK hook_ = nullptr;
    DWORD thread_ = 0;
    DialogCatcher *previous_ = nullptr;  // catcher this one shadows on the thread
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Variables

struct VarView {
    unsigned slot = 0;
    std::string name;      // lower case, as stored
    bool global = false;   // name flag byte, bit 0
    uint32_t kind = 0;     // VK_* flags
    int32_t i = 0;
    double d = 0;
    std::string text;      // ANSI string, when kind has VK_STRING
    std::wstring wtext;    // UTF-16 string, when kind has VK_WSTRING
    uint32_t str = 0;      // raw ANSI reference (array handle for VK_ARRAY)
    uint32_t wstr = 0;     // raw UTF-16 reference

    bool has(uint32_t flags) const { return (kind & flags) != 0; }
};

// ---------------------------------------------------------------------------
// Call-back traffic

struct Notification {
    long func = 0;          // negative: notification code; >= 0: host keyword
    bool hasText = false;
    std::string text;       // string at `args`, when there is one
    bool hasExtra = false;
    std::string extra;      // string at `result` for notifications, if any
};

// Everything the engine passed for one call of a host keyword.
struct HostKeywordCall {
    HWND window;
    HINSTANCE module;
    DWORD protocol;
    long func;              // position of the keyword in the host table
    void *answer;           // answer call-back
    void *services;         // services record
    DWORD *instance;
    void *args;             // argument value records
    long argc;
    void *result;           // result value record
};
using KeywordHandler = std::function<long(const HostKeywordCall &)>;

// ---------------------------------------------------------------------------
// Runs

struct RunResult {
    long processed = 0;     // ProcessDaBatBuffer's return (1 = run, 0 = not set up)
    long runResult = 0;     // DLLServices VOREL_SVC_RUN_RESULT
    long finalError = 0;    // DLLServices VOREL_SVC_FINAL_ERROR
    std::vector<DialogRecord> dialogs;       // dialogs shown during the run
    std::vector<Notification> notifications; // call-back calls during the run
    std::string hostError;  // set when the host could not run at all

    // The script was run and ended normally (no error, or Exit's 9000).
    bool ok() const { return processed == 1 && (finalError == 0 || finalError == 9000); }
};

struct InitReturns {
    long check = -1;      // mode 0, expected VOREL_INTERFACE_OK
    long defaults = -1;   // mode 1, expected VOREL_INIT_DEFAULTS_OK
    long bindVars = -1;   // mode 2, expected 1
    long bindHeap = -1;   // mode 3, expected 1
};

struct HostOptions {
    std::string dllPath;                // empty: vorelrt.dll beside the running program
    unsigned varCapacity = 2000;        // variable slots (at most 65535)
    size_t heapReserve = 64u << 20;     // reserved string heap
    size_t heapCommit = 64u << 10;      // committed start of it
    std::string productName = "Vorel";  // mode 1 text1
    std::string windowTitle = "Vorel";  // title of the host window
    std::string settingsSection = "Vorel";        // mode 2 text1
    std::string settingsFile = "ZOBBATCH.INI";    // mode 2 text2
    bool initEngine = true;   // run modes 0..3 on construction
    bool captureDialogs = true;  // hook + watcher; false: dialogs are shown to the user
    unsigned watchMs = 4000;  // watcher delay (0: no watcher)
    AnswerPolicy answerPolicy;  // empty: defaultAnswer
    // Called once per captured dialog, possibly on the watcher thread.
    std::function<void(const DialogRecord &)> dialogReporter;
    // Called for each notification as it arrives (on the host thread).
    std::function<void(const Notification &)> notificationHandler;
};

class Host {
public:
    Host();
    explicit Host(HostOptions options);
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // True when the library is loaded, the blocks exist and (with
    // initEngine) every init mode returned what it should.
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    const HostOptions &options() const { return options_; }

    // --- running
    RunResult run(const std::string &text);                  // ANSI text
    RunResult runBytes(const void *data, size_t size);       // raw bytes (e.g. UTF-16 with BOM)
    RunResult runFile(const std::string &path);
    const RunResult &lastRun() const { return last_; }

    // --- engine settings through DLLServices
    long services(short request, const char *p1 = "", const char *p2 = "", long p3 = 0, long p4 = 0);
    long setIncludeMode(long mode);    // returns the previous mode
    long setNotifyMask(long mask);     // returns the previous mask
    long runResultCode();
    long finalErrorCode();

    // --- variables
    std::optional<VarView> var(const std::string &name) const;
    std::vector<VarView> vars() const;

    // --- call-back
    void setKeywords(std::vector<VorelKeyword> keywords);  // without terminator
    void setKeywordHandler(KeywordHandler handler) { keywordHandler_ = std::move(handler); }
    const std::vector<Notification> &notifications() const { return notes_; }
    void clearNotifications() { notes_.clear(); }

    // --- dialogs
    DialogCatcher *catcher() { return catcher_.get(); }
    void setAnswerPolicy(AnswerPolicy policy);
    std::vector<DialogRecord> dialogs() const;
    size_t dialogMark() const;
    std::vector<DialogRecord> dialogsSince(size_t mark) const;

    // --- messages of the engine's string table
    bool hasLoadString() const { return loadMyString_ != nullptr; }
    std::string loadString(UINT id);

    // --- test hooks
    const InitReturns &initReturns() const { return init_; }
    // Full set of modes 0..3 (what the constructor does with initEngine).
    bool initEngine();
    // DoDaDllInit with any arguments; window and context default to the host's.
    long dllInit(short mode, DWORD value = 0, DWORD count = 0, const char *text1 = nullptr,
                 const char *text2 = nullptr);
    long dllInitRaw(HWND window, HGLOBAL context, DWORD value, short mode, DWORD count,
                    const char *text1, const char *text2);
    // Allocates a new variable table and binds it (mode 2); the old table is
    // freed when the engine accepts the new one. Returns mode 2's result.
    long rebindVariables(unsigned capacity);
    HMODULE module() const { return dll_; }
    HWND window() const { return window_; }
    HGLOBAL context() const { return context_; }
    HGLOBAL table() const { return table_; }
    unsigned capacity() const { return capacity_; }
    uint8_t *heapRegion() const { return heap_; }
    uint8_t *heapDescriptor() const { return desc_; }
    uint8_t *heapBase() const;        // descriptor's base when set, else the region
    size_t heapCommitted() const;     // contiguous committed bytes at the base
    static VorelCallback callback();  // the call-back the host passes to the engine

private:
    friend struct HostAccess;  // the call-back procedure
    bool load();
    bool allocate();
    void createWindow();
    RunResult runBlock(const void *data, size_t size, size_t terminators);
    long onCallback(HWND window, HINSTANCE module, DWORD protocol, long func, void *answer,
                    void *services, DWORD *instance, void *args, long argc, void *result);
    VarView decode(unsigned slot, const VorelVarRecord &rec) const;
    void fail(const std::string &message);

    HostOptions options_;
    std::string error_;
    HMODULE dll_ = nullptr;
    HWND window_ = nullptr;
    HGLOBAL context_ = nullptr;
    HGLOBAL table_ = nullptr;
    unsigned capacity_ = 0;
    uint8_t *heap_ = nullptr;
    uint8_t *desc_ = nullptr;
    bool initialised_ = false;  // mode 1 succeeded: mode 99 is owed
    InitReturns init_;
    RunResult last_;

    std::unique_ptr<DialogCatcher> catcher_;
    std::vector<VorelKeyword> keywords_;  // with terminator when non-empty
    KeywordHandler keywordHandler_;
    std::vector<Notification> notes_;

    using DoDaDllInitFn = long(__stdcall *)(HWND, HGLOBAL, DWORD, short, DWORD, const char *,
                                            const char *);
    using ProcessFn = long(__stdcall *)(HWND, HGLOBAL, HGLOBAL, VorelCallback,
                                        const VorelKeyword *);
    using ServicesFn = long(__stdcall *)(HGLOBAL, short, const char *, const char *, long, long);
    using LoadStringFn = int(__stdcall *)(void *, HINSTANCE, UINT, char *, int);
    DoDaDllInitFn doDaDllInit_ = nullptr;
    ProcessFn processDaBatBuffer_ = nullptr;
    ServicesFn dllServices_ = nullptr;
    LoadStringFn loadMyString_ = nullptr;
};

// Text of the system message for an error code, without the trailing line end.
std::string systemMessage(DWORD code);

// Reads a whole file. Accepts Windows paths and, under Wine, Unix paths
// ("/tmp/x.vrl"). On failure returns false and sets `reason`.
bool readFileBytes(const std::string &path, std::string &bytes, std::string &reason);

}  // namespace vorel

#endif  // VORELHOST_H
