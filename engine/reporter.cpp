// The error reporter: the error dialog, its Traceback, and the background
// log that replaces both in background mode.
#include "errors.h"
#include "messages.h"
#include "msgids.h"
#include "runloop.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

int ReportError(Context *c, unsigned code, const char *title) {
    c->lastError = (int32_t)code;
    Severity sev = SeverityOf(code);
    if (c->errorMode == 0 && sev == SevMinor) return 1;

    char report[2300];
    snprintf(report, sizeof report, "%u:  %s", code, Message(c, code).c_str());
    std::string text = report;
    if (c->lineText[0]) {
        char where[64];
        snprintf(where, sizeof where, "\n\n%s %d", Message(c, msg::OnLineText).c_str(), LineNumberAt(c, c->lineStart));
        text += where;
        text += "\n";
        text += c->lineText;
    }
    if (c->extraInfo[0]) {
        text += "\n\n";
        text += c->extraInfo;
    }
    std::string caption;
    if (title) {
        caption = title;
    } else {
        char host[256] = "";
        if (c->hostWindow) GetWindowTextA(c->hostWindow, host, sizeof host);
        caption = Message(c, msg::ErrorTitle) + "  " + host;
    }
    bool oneButton = c->errorMode == 1 || sev == SevSevere;
    int answer = MessageBoxA(c->ownerWindow, text.c_str(), caption.c_str(),
                             (oneButton ? MB_OK : MB_OKCANCEL) | MB_ICONSTOP | MB_TASKMODAL);
    ClearExtraInfo(c);
    if (oneButton || answer != IDOK) return 0;
    c->error = 0;
    return 1;
}

}  // namespace vorel
