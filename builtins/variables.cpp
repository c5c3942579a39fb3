// DropWild(pattern): drops every variable of the current table whose name
// matches the pattern ("*" any run of characters, "?" one character, case
// not counted); returns how many were dropped. Inside a user-defined
// function only its own variables are seen, by the names the script gave
// them. The engine's hidden variables (names that do not start with a
// letter or "_") are never dropped.
#include "kit.h"
#include "chars.h"
#include "variables.h"
#include <cstring>

namespace vorel {

namespace {

bool NameMatches(const char *p, const char *s) {
    const char *star = nullptr, *retry = nullptr;
    while (*s) {
        if (*p == '*') {
            star = ++p;
            retry = s;
        } else if (*p == '?' || (*p && LowerB((uint8_t)*p) == (uint8_t)*s)) {
            ++p;
            ++s;
        } else if (star) {
            p = star;
            s = ++retry;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return !*p;
}

// A variable's name as the script wrote it: without the prefix that marks
// a function's own variables.
const char *ShownName(const char *name) {
    if (name[0] == '?' && strlen(name) > 5 && name[3] == '_' && name[4] == '_') return name + 5;
    return name;
}

void DropWildFn(Call &k) {
    Context *c = k.c;
    const char *pattern = k.Chars(1);
    if (!*pattern) return k.SetInt(0);
    VarFrame &f = CurFrame(c);
    int32_t dropped = 0;
    for (uint16_t s = f.used; f.vars && s-- > 1;) {
        VorelVarRecord &r = f.vars[s];
        if (!r.v.kind) continue;
        char name[VOREL_NAME_FIELD];
        memcpy(name, r.name, sizeof name);
        name[VOREL_MAX_NAME] = 0;
        const char *shown = ShownName(name);
        uint8_t first = (uint8_t)shown[0];
        if (!(IsAlphaB(first) || first == '_')) continue;
        if (!NameMatches(pattern, shown)) continue;
        DropSlot(c, s);
        ++dropped;
    }
    k.SetInt(dropped);
}

const FamilyRow kRows[] = {
    {kw::dropwild, DropWildFn},
};

}  // namespace

VOREL_FAMILY(variables, FamilyDef("variables").Rows(kRows));

}  // namespace vorel
