// vorel.exe - runs a Vorel script file.
//
//   vorel [--unattended] script [parameters...]
//
// Exit codes: 0 the script ran to its end (or ended with Exit); 1 it was
// ended by an error, cancelled, or could not be set up by the engine; 2 the
// command line was wrong, the script file could not be read or the engine
// library could not be started.
//
// --unattended writes errors to standard error instead of showing them (the
// engine's background mode), and answers any other dialog automatically,
// writing its title and text to standard error; without it dialogs are shown
// to the user.
#include <cstdio>
#include <mutex>
#include <string>

#include "vorelhost.h"

namespace {

void usage() {
    std::fputs("usage: vorel [--unattended] script [parameters...]\n", stderr);
}

// One report per dialog: the title, then each line of its text.
void reportDialog(const vorel::DialogRecord &dialog) {
    static std::mutex mu;  // the watcher thread may report too
    std::lock_guard<std::mutex> lk(mu);
    std::string out = dialog.title + "\n";
    for (char c : dialog.text)
        if (c != '\r') out += c;
    if (!dialog.text.empty() && out.back() != '\n') out += '\n';
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char **argv) {
    bool unattended = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--unattended") {
            unattended = true;
        } else if (a == "--") {
            ++i;
            break;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "vorel: unknown option '%s'\n", a.c_str());
            usage();
            return 2;
        } else {
            break;
        }
    }
    if (i >= argc) {
        usage();
        return 2;
    }
    const std::string script = argv[i];
    // The parameters after the script name reach the script as param1..N
    // (param0 their number); one with blanks or quotes is passed quoted.
    std::string params;
    for (int k = i + 1; k < argc; ++k) {
        std::string a = argv[k];
        if (!params.empty()) params += ' ';
        if (a.empty() || a.find_first_of(" \t\"'`") != std::string::npos) {
            params += '"';
            for (char ch : a) {
                if (ch == '"') params += '"';
                params += ch;
            }
            params += '"';
        } else {
            params += a;
        }
    }

    // The file is read as bytes (ANSI or UTF-16 with a byte-order mark); the
    // engine converts and expands it. Unix paths work under Wine.
    std::string bytes, reason;
    if (!vorel::readFileBytes(script, bytes, reason)) {
        std::fprintf(stderr, "vorel: cannot read '%s': %s\n", script.c_str(), reason.c_str());
        return 2;
    }

    vorel::HostOptions options;
    options.captureDialogs = unattended;
    if (unattended) options.dialogReporter = reportDialog;
    vorel::Host host(options);
    if (!host.ok()) {
        std::fprintf(stderr, "vorel: %s\n", host.error().c_str());
        return 2;
    }
    host.setIncludeMode(VOREL_INCLUDE_EXPAND);
    host.services(VOREL_SVC_SET_PARAMS, params.c_str(), "", 0, 0);

    // Unattended, errors are written to a log instead of waiting in a dialog;
    // the log goes to standard error after the run.
    std::string logPath;
    if (unattended) {
        char dir[MAX_PATH + 1];
        DWORD n = GetTempPathA(sizeof dir, dir);
        if (n > 0 && n < sizeof dir) {
            logPath = std::string(dir) + "vorel-" + std::to_string(GetCurrentProcessId()) + ".log";
            DeleteFileA(logPath.c_str());
            host.services(VOREL_SVC_SET_BACKGROUND, logPath.c_str(), "", 1, 0);
        }
    }

    vorel::RunResult result = host.runBytes(bytes.data(), bytes.size());
    if (!logPath.empty()) {
        std::string log, reason;
        if (vorel::readFileBytes(logPath, log, reason)) {
            std::string out;
            for (char ch : log)
                if (ch != '\r') out += ch;
            std::fputs(out.c_str(), stderr);
            std::fflush(stderr);
        }
        DeleteFileA(logPath.c_str());
    }
    if (!result.hostError.empty()) {
        std::fprintf(stderr, "vorel: %s\n", result.hostError.c_str());
        return 2;
    }
    return result.ok() ? 0 : 1;
}
