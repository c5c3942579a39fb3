/*
 * Keeps the context's extra-information text: each piece is appended after a dashed separator and
 * cut to fit the buffer, and message ids are looked up and formatted before they are appended.
 */
#include "errors.h"
#include "messages.h"
#include "msgids.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

void AddExtraInfo(Context *c, const char *text) {
    size_t have = strlen(c->extraInfo);
    std::string piece;
    // Any piece after the first is set off by a blank line and a row of 40 dashes.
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
    // A message without "%d" goes through "%s", so a "%" in its text is never read as a
    // conversion.
    if (fmt.find("%d") != std::string::npos) snprintf(buf, sizeof buf, fmt.c_str(), arg);
    else snprintf(buf, sizeof buf, "%s", fmt.c_str());
    AddExtraInfo(c, buf);
}

void ClearExtraInfo(Context *c) { c->extraInfo[0] = 0; }

}  // namespace vorel
