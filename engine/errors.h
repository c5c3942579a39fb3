// Raising and reporting errors. A failure stores its number in the context;
// callers test the field after each call and unwind while it is set.
#pragma once
#include "context.h"
#include "msgids.h"

namespace vorel {

enum Severity { SevMinor, SevModerate, SevSevere, SevControl };

inline Severity SeverityOf(unsigned code) {
    if (code >= 9000) return SevControl;
    if (code > 3000) return SevSevere;
    if (code > 2000) return SevModerate;
    return SevMinor;
}

inline void SetError(Context *c, unsigned code) { c->error = (uint16_t)code; }
inline bool Failed(const Context *c) { return c->error != 0; }

// Appends a piece of extra information shown under the message.
void AddExtraInfo(Context *c, const char *text);
// Appends message `id`, formatted with one integer argument when it has "%d".
void AddExtraInfoId(Context *c, unsigned id, int arg = 0);

// The ways code fails: `Fail` sets `code` (replacing an error already set),
// with message `info` as a line of extra information when given;
// `FailOnce` sets it only when no error is set (a conversion or a call that
// failed first keeps its own, more precise code); `ArgFail` is `FailOnce`
// for argument `n` with the line "Argument number n could not be converted".
inline void Fail(Context *c, unsigned code, unsigned info = 0) {
    SetError(c, code);
    if (info) AddExtraInfoId(c, info);
}
inline void FailOnce(Context *c, unsigned code) {
    if (!c->error) SetError(c, code);
}
inline void ArgFail(Context *c, int n, unsigned code) {
    if (c->error) return;
    SetError(c, code);
    AddExtraInfoId(c, msg::InfoArgumentNotConverted, n);
}

void ClearExtraInfo(Context *c);

}  // namespace vorel
