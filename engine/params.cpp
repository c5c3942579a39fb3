/*
 * Splits a script's parameter text into pieces stored as param1..paramN of the current table, with
 * N in param0. Old numbered pieces are dropped first, bounded by the old param0; param0 then reads
 * 0 until every new piece is stored, so a failure part-way leaves it 0.
 */
#include "params.h"
#include "errors.h"
#include "msgids.h"
#include "values.h"
#include "variables.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace vorel {

namespace {

// The name of a script variable in the current table.
std::string ScopedName(Context *c, const char *name) {
    char buf[kNameMax + 8];
    ScopedVarName(c, name, buf, sizeof buf);
    return buf;
}

}  // namespace

bool SplitParameters(Context *c, const char *text) {
    // Drop the old pieces: only variables that exist, at most one pass over
    // the table however large param0 claims to be.
    std::string p0 = ScopedName(c, "param0");
    uint16_t s0 = LookupVar(c, p0.c_str());
    if (s0 != kNoSlot && (Vars(c)[s0].v.kind & VK_INT) && !(Vars(c)[s0].v.kind & VK_STRING)) {
        int32_t n = Vars(c)[s0].v.i;
        std::string prefix = ScopedName(c, "param");
        VarFrame &f = CurFrame(c);
        for (uint16_t s = 1; s < f.used; ++s) {
            const char *name = f.vars[s].name;
            // Empty slots and other names are skipped; a leading '0' spares param0 itself and
            // forms like param01, which this function never sets.
            if (!f.vars[s].v.kind || strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
            const char *digits = name + prefix.size();
            if (!*digits || *digits == '0') continue;
            char *end;
            long k = strtol(digits, &end, 10);
            // Only a plain number from 1 to the old count is dropped: with param0 = 2, param1 and
            // param2 go, param3 stays.
            if (*end || k < 1 || k > n) continue;
            DropSlot(c, s);
        }
    }
    if (!SetVarInt(c, p0.c_str(), 0)) return false;
    const char *p = text;
    int count = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        std::string piece;
        while (*p && *p != ' ' && *p != '\t') {
            char q = *p;
            // A quote opens a quoted run anywhere in a piece. A doubled quote gives one quote, and
            // the closing quote ends the run but not the piece. A missing close runs to the end of
            // the text. Example: a"b c"d x gives ab cd and x, and "" alone gives an empty piece.
            if (q == '"' || q == '\'' || q == '`') {
                ++p;
                while (*p) {
                    if (*p == q) {
                        if (p[1] == q) {
                            piece += q;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    piece += *p++;
                }
                continue;
            }
            piece += *p++;
        }
        ++count;
        std::string name = ScopedName(c, ("param" + std::to_string(count)).c_str());
        if (!SetVarString(c, name.c_str(), piece.c_str())) return false;
    }
    return SetVarInt(c, p0.c_str(), count);
}

}  // namespace vorel
