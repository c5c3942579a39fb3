#include "routines.h"
#include <cstdio>
#include "statement.h"
#include "chars.h"
#include "loader.h"
#include "msgids.h"
#include <cstring>

namespace vorel {

namespace {

// Parameters become local names with a five-byte frame prefix, so their
// visible names must leave room for it.
constexpr int kParamNameMax = kLocalNameMax;

const char *SkipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Copies a name (letters, digits, "_", "@") in lower case; returns its
// length, or -1 when it is longer than `limit`.
int ScanName(const char *&p, char *out, int limit) {
    int n = 0;
    while (IsWordB((uint8_t)*p)) {
        if (n == limit) return -1;
        out[n++] = (char)LowerB((uint8_t)*p++);
    }
    out[n] = 0;
    return n;
}

}  // namespace

unsigned RegisterRoutine(Context *c, const char *header, bool subroutine, uint32_t bodyStart) {
    unsigned syntax = subroutine ? msg::DefineSubroutineSyntax : msg::DefineFunctionSyntax;
    if (!c->udfs) {
        c->udfBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(UdfEntry) * kMaxUdf);
        c->udfs = c->udfBlock ? static_cast<UdfEntry *>(GlobalLock(c->udfBlock)) : nullptr;
        if (!c->udfs) {
            if (c->udfBlock) GlobalFree(c->udfBlock);
            c->udfBlock = nullptr;
            return msg::UdfStructAllocFailed;
        }
    }
    UdfEntry e{};
    const char *p = SkipBlanks(header);
    if (header == p && *p) return syntax;  // the directive must be followed by a blank
    if (!IsAlphaB((uint8_t)*p) && *p != '_') return syntax;
    if (ScanName(p, e.name, kNameMax) <= 0) return syntax;
    p = SkipBlanks(p);
    if (*p != '(') return syntax;
    p = SkipBlanks(p + 1);
    if (*p != ')') {
        for (;;) {
            if (e.paramCount == kMaxParams) return syntax;
            if (ScanName(p, e.params[e.paramCount], kParamNameMax) <= 0) return syntax;
            ++e.paramCount;
            p = SkipBlanks(p);
            if (*p == ',') { p = SkipBlanks(p + 1); continue; }
            if (*p == ')') break;
            return syntax;
        }
    }
    p = SkipBlanks(p + 1);
    if (*p && *p != ';') return syntax;
    e.isSubroutine = subroutine;
    snprintf(e.path, sizeof e.path, "%s", c->scriptPath);
    e.bodyStart = bodyStart;
    c->udfs[c->udfCount] = e;
    return 0;
}

unsigned FinishRoutine(Context *c, uint32_t end) {
    UdfEntry &e = c->udfs[c->udfCount];
    uint32_t len = end > e.bodyStart ? end - e.bodyStart : 0;  // an empty body is empty
    e.body = GlobalAlloc(GMEM_MOVEABLE, len + 1);
    uint8_t *p = e.body ? static_cast<uint8_t *>(GlobalLock(e.body)) : nullptr;
    if (!p) {
        if (e.body) GlobalFree(e.body);
        e.body = nullptr;
        return msg::UdfStructAllocFailed;
    }
    memcpy(p, c->script + e.bodyStart, len);
    p[len] = Scramble(0, c->scriptBase + e.bodyStart + len);
    GlobalUnlock(e.body);
    e.bodyLen = len;
    ++c->udfCount;
    // A word read before as a variable may now name this routine.
    ++c->tcGeneration;
    return 0;
}

void FreeRoutines(Context *c) {
    ClearJumpCache(c);
    if (!c->udfs) return;
    for (int i = 0; i < kMaxUdf; ++i)
        if (c->udfs[i].body) GlobalFree(c->udfs[i].body);
    GlobalUnlock(c->udfBlock);
    GlobalFree(c->udfBlock);
    c->udfs = nullptr;
    c->udfBlock = nullptr;
    c->udfCount = 0;
}

}  // namespace vorel
