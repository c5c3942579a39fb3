#include "errors.h"
#include "messages.h"
#include "msgids.h"
#include "runloop.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

void AddExtraInfo(Context *c, const char *text) {
    size_t have = strlen(c->extraInfo);
    std::string piece;
    if (have) piece = "\n\n" + std::string(40, '-') + "\n";
    piece += text;
    size_t room = kExtraInfoMax - have;
    if (piece.size() > room) piece.resize(room);
    memcpy(c->extraInfo + have, piece.data(), piece.size());
    c->extraInfo[have + piece.size()] = 0;
}

void AddExtraInfoId(Context *c, unsigned id, int arg) {
    std::string fmt = Message(c, id);
    char buf[1100];
    if (fmt.find("%d") != std::string::npos) snprintf(buf, sizeof buf, fmt.c_str(), arg);
    else snprintf(buf, sizeof buf, "%s", fmt.c_str());
    AddExtraInfo(c, buf);
}

void ClearExtraInfo(Context *c) { c->extraInfo[0] = 0; }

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
