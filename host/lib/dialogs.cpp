// Capturing and answering dialogs.
//
// Two mechanisms, so that a run can never wait for a person:
//  - a WH_CBT hook on the host thread sees each "#32770" window as it is
//    activated, records what it shows and posts the chosen button's
//    WM_COMMAND, which the dialog's own modal loop then handles;
//  - a watcher thread looks at the process's visible dialogs a few times a
//    second and closes any that stays open too long (dialogs of other
//    threads, dialogs the hook missed, or dialogs that ignored the answer).
#include "vorelhost.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>

namespace vorel {

namespace {

constexpr UINT kTextTimeoutMs = 1000;  // per control, when reading across threads
constexpr int kMessageTextId = 0xFFFF; // the message static of a message box

std::string windowText(HWND hwnd) {
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs, &len))
        return {};
    std::string buf(static_cast<size_t>(len) + 1, '\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, kTextTimeoutMs, &got))
        return {};
    buf.resize(std::min<size_t>(static_cast<size_t>(got), len));
    return buf;
}

std::string className(HWND hwnd) {
    char name[256] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// The system's dialog class and the classes of the engine's script
// dialogs (built from definition variables), which are dialogs too.
bool isDialogClass(HWND hwnd) {
    std::string c = className(hwnd);
    return c == "#32770" || c == "sk0wcdl3" || c == "sk0wcdl2";
}

bool isPushButton(HWND hwnd, const std::string &cls) {
    if (lstrcmpiA(cls.c_str(), "Button") != 0) return false;
    LONG type = GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK;
    // push, default push, owner-drawn, split and command-link buttons
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW ||
           type >= 0x0C;
}

bool visibleStyle(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

}  // namespace

bool DialogRecord::hasButton(int id) const {
    return std::any_of(buttons.begin(), buttons.end(), [id](const DialogButton &b) { return b.id == id; });
}

std::string DialogRecord::label(int id) const {
    for (const auto &b : buttons)
        if (b.id == id) return b.label;
    return {};
}

int defaultAnswer(const DialogRecord &dialog) {
    // Prefer answers that acknowledge or back out; never pick Retry first,
    // which could bring the same dialog back for ever.
    static const int preferred[] = {IDOK, IDCANCEL, IDNO, IDABORT, IDCONTINUE, IDIGNORE};
    for (int id : preferred)
        if (dialog.hasButton(id)) return id;
    for (const auto &b : dialog.buttons)
        if (b.id != IDRETRY && b.id != IDTRYAGAIN) return b.id;
    if (!dialog.buttons.empty()) return dialog.buttons.front().id;
    return IDCANCEL;  // the dialog manager's answer to Escape
}

DialogRecord inspectDialog(HWND dialog) {
    DialogRecord r;
    r.thread = GetWindowThreadProcessId(dialog, nullptr);
    r.title = windowText(dialog);
    bool hasMessage = false, onlyStaticsAndButtons = true;
    std::string message, joined;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        DialogControl ctl;
        ctl.id = GetDlgCtrlID(c);
        ctl.className = className(c);
        ctl.text = windowText(c);
        bool visible = visibleStyle(c);
        bool isStatic = lstrcmpiA(ctl.className.c_str(), "Static") == 0;
        bool push = isPushButton(c, ctl.className);
        if (!isStatic && lstrcmpiA(ctl.className.c_str(), "Button") != 0) onlyStaticsAndButtons = false;
        if (isStatic && (ctl.id & 0xFFFF) == kMessageTextId && !hasMessage) {
            hasMessage = true;
            message = ctl.text;
        }
        if (push) {
            if (visible) r.buttons.push_back({ctl.id, ctl.text});
        } else if (visible && !ctl.text.empty()) {
            if (!joined.empty()) joined += '\n';
            joined += ctl.text;
        }
        r.controls.push_back(std::move(ctl));
    }
    r.messageBox = hasMessage && onlyStaticsAndButtons;
    r.text = r.messageBox ? message : joined;
    return r;
}

// ---------------------------------------------------------------------------

struct DialogCatcher::Impl {
    Options options;
    mutable std::mutex mu;
    std::vector<DialogRecord> records;
    AnswerPolicy policy;
    std::function<void(const DialogRecord &)> reporter;
    std::set<HWND> handled;  // dialogs already answered (hook or watcher)
    std::thread watcher;
    std::condition_variable wake;
    bool stop = false;
};

namespace {
thread_local DialogCatcher *t_catcher = nullptr;
}

struct CatcherAccess {
    static LRESULT CALLBACK cbt(int code, WPARAM wParam, LPARAM lParam) {
        DialogCatcher *self = t_catcher;
        if (self && code == HCBT_ACTIVATE) {
            HWND hwnd = reinterpret_cast<HWND>(wParam);
            if (isDialogClass(hwnd)) {
                bool fresh;
                {
                    std::lock_guard<std::mutex> lk(self->impl_->mu);
                    fresh = self->impl_->handled.insert(hwnd).second;
                }
                // A dialog is re-activated when a box it opened closes;
                // answer it only once.
                if (fresh) self->handle(hwnd, false);
            }
        } else if (self && code == HCBT_DESTROYWND) {
            std::lock_guard<std::mutex> lk(self->impl_->mu);
            self->impl_->handled.erase(reinterpret_cast<HWND>(wParam));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

DialogCatcher::DialogCatcher() : DialogCatcher(Options{}) {}

DialogCatcher::DialogCatcher(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    thread_ = GetCurrentThreadId();
    if (options.hook) {
        hook_ = SetWindowsHookExA(WH_CBT, &CatcherAccess::cbt, nullptr, thread_);
        if (hook_) {
            previous_ = t_catcher;
            t_catcher = this;
        }
    }
    if (options.watchMs) impl_->watcher = std::thread([this] { watch(); });
}

DialogCatcher::~DialogCatcher() {
    if (impl_->watcher.joinable()) {
        {
            std::lock_guard<std::mutex> lk(impl_->mu);
            impl_->stop = true;
        }
        impl_->wake.notify_all();
        impl_->watcher.join();
    }
    if (hook_) {
        UnhookWindowsHookEx(hook_);
        if (t_catcher == this) t_catcher = previous_;
    }
}

void DialogCatcher::setPolicy(AnswerPolicy policy) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->policy = std::move(policy);
}

void DialogCatcher::setReporter(std::function<void(const DialogRecord &)> reporter) {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->reporter = std::move(reporter);
}

size_t DialogCatcher::count() const {
    std::lock_guard<std::mutex> lk(impl_->mu);
    return impl_->records.size();
}

std::vector<DialogRecord> DialogCatcher::records() const { return since(0); }

std::vector<DialogRecord> DialogCatcher::since(size_t mark) const {
    std::lock_guard<std::mutex> lk(impl_->mu);
    if (mark >= impl_->records.size()) return {};
    return {impl_->records.begin() + static_cast<std::ptrdiff_t>(mark), impl_->records.end()};
}

void DialogCatcher::clear() {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->records.clear();
}

void DialogCatcher::handle(HWND dialog, bool byWatcher) {
    DialogRecord r = inspectDialog(dialog);
    r.byWatcher = byWatcher;
    AnswerPolicy policy;
    std::function<void(const DialogRecord &)> reporter;
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        policy = impl_->policy;
        reporter = impl_->reporter;
    }
    int id = policy ? policy(r) : defaultAnswer(r);
    if (id > 0) {
        // Posted, not sent: the dialog's modal loop picks it up once it runs,
        // exactly as if the button had been clicked.
        HWND button = GetDlgItem(dialog, id);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        r.answer = id;
    }
    {
        std::lock_guard<std::mutex> lk(impl_->mu);
        impl_->records.push_back(r);
    }
    if (reporter) reporter(r);
}

namespace {

struct Seen {
    DWORD first = 0;   // tick when first seen
    DWORD acted = 0;   // tick of the last step taken
    int stage = 0;     // 0 nothing done, 1 answered, 2 WM_CLOSE, 3 EndDialog, 4 given up
};

BOOL CALLBACK collectDialogs(HWND hwnd, LPARAM lParam) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && isDialogClass(hwnd))
        reinterpret_cast<std::vector<HWND> *>(lParam)->push_back(hwnd);
    return TRUE;
}

}  // namespace

void DialogCatcher::watch() {
    const DWORD limit = impl_->options.watchMs;
    const DWORD poll = std::clamp<DWORD>(limit / 4, 20, 200);
    std::map<HWND, Seen> seen;
    std::unique_lock<std::mutex> lk(impl_->mu);
    while (!impl_->stop) {
        impl_->wake.wait_for(lk, std::chrono::milliseconds(poll));
        if (impl_->stop) break;
        lk.unlock();

        std::vector<HWND> open;
        EnumWindows(collectDialogs, reinterpret_cast<LPARAM>(&open));
        DWORD now = GetTickCount();
        std::map<HWND, Seen> next;
        for (HWND h : open) {
            auto it = seen.find(h);
            Seen s = it != seen.end() ? it->second : Seen{now, now, 0};
            if (s.stage == 0 && now - s.first >= limit) {
                bool fresh;
                {
                    std::lock_guard<std::mutex> g(impl_->mu);
                    fresh = impl_->handled.insert(h).second;
                }
                if (fresh) {
                    handle(h, true);
                } else {
                    // The hook answered it and it is still there.
                    PostMessageA(h, WM_CLOSE, 0, 0);
                }
                s.stage = fresh ? 1 : 2;
                s.acted = now;
            } else if (s.stage >= 1 && s.stage < 4 && now - s.acted >= limit / 2 + poll) {
                if (s.stage == 1) PostMessageA(h, WM_CLOSE, 0, 0);
                else if (s.stage == 2) EndDialog(h, IDCANCEL);
                ++s.stage;
                s.acted = now;
            }
            next[h] = s;
        }
        seen.swap(next);

        lk.lock();
        // Forget dialogs that are gone (the hook only sees its own thread's).
        for (auto it = impl_->handled.begin(); it != impl_->handled.end();)
            it = IsWindow(*it) ? std::next(it) : impl_->handled.erase(it);
    }
}

}  // namespace vorel
