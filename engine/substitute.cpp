/*
 * Expands %name% references in a statement line before it runs and, when run-time includes are
 * enabled, turns a leading "#include name" into a Call of that script. Substitute builds the
 * expanded text in c->substBuf and then copies it back over the line. Each %name% becomes the
 * variable's value converted to ANSI text, or a line break or tab for @crlf, @tab, @cr and @lf
 * when no such variable is defined. RewriteInclude runs last, on the expanded text, so an include
 * name may itself come from a substitution.
 */
#include "substitute.h"
#include "fastmem.h"
#include "chars.h"
#include "errors.h"
#include "heap.h"
#include "msgids.h"
#include "values.h"
#include "variables.h"
#include <cstdio>
#include <cstring>

namespace vorel {

namespace {

// Turns a leading "#include name" into a call of the named script when
// run-time includes are enabled.
void RewriteInclude(Context *c, char *line) {
    size_t len = strlen(line);
    // At least ten bytes are needed: the eight of "#include", one blank and at least one name
    // byte.
    if (len < 10 || _strnicmp(line, "#include", 8) != 0 || (line[8] != ' ' && line[8] != '\t')) return;
    const char *p = line + 8;
    while (*p == ' ' || *p == '\t') ++p;
    char name[kPathMax + 2];
    size_t n = strlen(p);
    while (n && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
    // One pair of matching quotes is stripped, so "#include "x"" and "#include x" name the same
    // file.
    if (n >= 2 && (p[0] == '"' || p[0] == '\'' || p[0] == '`') && p[n - 1] == p[0]) { ++p; n -= 2; }
    if (n == 0 || n > kPathMax) return;  // nothing sensible to call; leave the line alone
    memcpy(name, p, n);
    name[n] = 0;
    // A drive path such as C:\... or a UNC path such as \\server... is used as given; any other
    // name is first tried in the running script's directory.
    bool absolute = (name[0] && name[1] == ':' && name[2] == '\\') || (name[0] == '\\' && name[1] == '\\');
    char full[kPathMax * 2 + 4];
    if (!absolute && c->scriptPath[0]) {
        const char *slash = strrchr(c->scriptPath, '\\');
        if (slash) {
            size_t dl = (size_t)(slash + 1 - c->scriptPath);
            if (dl + n <= kPathMax) {
                memcpy(full, c->scriptPath, dl);
                memcpy(full + dl, name, n + 1);
                // The script's directory is prefixed only when the file exists there; otherwise
                // the bare name stays.
                if (GetFileAttributesA(full) != INVALID_FILE_ATTRIBUTES) strcpy(name, full);
            }
        }
    }
    // The rewritten line always fits: the name is at most kPathMax bytes.
    snprintf(line, kLineBuf, "Call(\"%s\",``)", name);
}

}  // namespace

int Substitute(Context *c, char *line) {
    // A line without any "%" skips the copy and returns 1, though an include may still be
    // rewritten.
    if (!FastHasChar(line, '%')) {
        if (c->includeMode & VOREL_INCLUDE_RUNTIME) RewriteInclude(c, line);
        return 1;
    }
    char *out = c->substBuf;
    int o = 0, result = 1;
    const char *p = line;
    auto put = [&](const char *s, size_t n) -> bool {
        // Output stays below kLineMax + 2 bytes so the terminator fits; e.g. with o at kLineMax, a
        // 2-byte put fails with SubstTooLong, while a 1-byte put still fits.
        if (o + n >= (size_t)kLineMax + 2) { SetError(c, msg::SubstTooLong); return false; }
        memcpy(out + o, s, n);
        o += (int)n;
        return true;
    };
    while (*p) {
        uint8_t b = (uint8_t)*p;
        // A double-byte character is copied whole, so its trail byte is never taken for a "%".
        if (IsLeadB(b) && p[1]) {
            if (!put(p, 2)) return 0;
            p += 2;
            continue;
        }
        if (b != '%') {
            if (!put(p, 1)) return 0;
            ++p;
            continue;
        }
        // "%%" yields one "%" and counts as a substitution, so the result becomes 2.
        if (p[1] == '%') {
            if (!put("%", 1)) return 0;
            p += 2;
            result = 2;
            continue;
        }
        const char *q = p + 1;
        int n = 0;
        // Double-byte characters in the name count two bytes toward the kNameMax limit.
        while (IsWordB((uint8_t)*q) || (IsLeadB((uint8_t)*q) && q[1])) {
            int w = IsLeadB((uint8_t)*q) && !IsWordB((uint8_t)*q) ? 2 : 1;
            q += w;
            n += w;
        }
        if (n == 0) {
            // A lone "%" not followed by a name stays as it is.
            if (!put(p, 1)) return 0;
            ++p;
            continue;
        }
        if (n > kNameMax) { SetError(c, msg::SubstNameTooLong); return 0; }
        // A name not closed by "%" is an error, so "%abc def" fails, while "% x" stays literal
        // because no name follows the "%".
        if (*q != '%') { SetError(c, msg::SubstMissingPercent); return 0; }
        char name[kNameMax + 2];
        memcpy(name, p + 1, (size_t)n);
        name[n] = 0;
        result = 2;
        uint16_t s = LookupVarAnyCase(c, name);
        // A defined variable wins over the @crlf-style names; a name that is neither expands to
        // nothing and still makes the result 2.
        if (s != kNoSlot && IsDefined(Vars(c)[s].v.kind)) {
            VorelValue v;
            if (!ReadVar(c, s, v)) return 0;
            // On a failed conversion the value is released here, and an error is set only if the
            // conversion did not already set one.
            if (!ToAnsi(c, v)) {
                ValueRelease(c, v);
                if (!Failed(c)) SetError(c, msg::NotConvertibleToString);
                return 0;
            }
            const char *t = HeapStr(c, v.v.str);
            bool ok = put(t, strlen(t));
            ValueRelease(c, v);
            if (!ok) return 0;
        } else if (!_stricmp(name, "@crlf")) {
            if (!put("\r\n", 2)) return 0;
        } else if (!_stricmp(name, "@tab")) {
            if (!put("\t", 1)) return 0;
        } else if (!_stricmp(name, "@cr")) {
            if (!put("\r", 1)) return 0;
        } else if (!_stricmp(name, "@lf")) {
            if (!put("\n", 1)) return 0;
        }
        p = q + 1;
    }
    out[o] = 0;
    // The copy includes the terminator, so at most kLineMax + 2 bytes are written back into the
    // line.
    memcpy(line, out, (size_t)o + 1);
    if (c->includeMode & VOREL_INCLUDE_RUNTIME) RewriteInclude(c, line);
    return result;
}

}  // namespace vorel
