#include "runloop.h"
#include "fastmem.h"
#include "driver.h"
#include "errors.h"
#include "loader.h"
#include "messages.h"
#include "msgids.h"
#include "pump.h"
#include "routines.h"
#include "statement.h"
#include "substitute.h"
#include "values.h"
#include "chars.h"
#include "keyword_table.h"
#include "tokenizer.h"
#include "reporter.h"
#include "trace.h"
#include <cstring>
#include <exception>

namespace vorel {

int ReadLine(Context *c) {
    uint32_t pos = c->readPos;
    const uint8_t *s = c->script;
    uint32_t base = c->scriptBase, len = c->scriptLen;
    auto at = [&](uint32_t i) -> uint8_t { return i < len ? Unscramble(s[i], base + i) : 0; };
    if (pos >= len) return -1;
    if (at(pos) == 0) {
        c->readPos = pos + 1;
        c->lineStart = pos;
        c->line[0] = 0;
        return 0;
    }
    uint8_t b;
    while ((b = at(pos)) == ' ' || b == '\t') ++pos;
    c->lineStart = pos;
    int n = 0;
    bool cut = false;
    // The common case first: a line that fits, copied without further tests.
    {
        uint32_t stop = len - pos > (uint32_t)kLineMax ? pos + kLineMax : len;
        char *out = c->line;
        while (pos < stop) {
            b = Unscramble(s[pos], base + pos);
            if (b == 0 || b == '\n' || b == 26) break;
            out[n++] = (char)b;
            ++pos;
        }
    }
    while (pos < len) {
        b = at(pos);
        if (b == 0) break;
        ++pos;
        if (b == '\n' || b == 26) break;
        if (n == kLineMax) {
            // The remains of CR LF after a full line are not part of it.
            if (b == ' ' && at(pos) == '\n') continue;
            cut = true;
            continue;  // read and discard the rest of the line
        }
        c->line[n++] = (char)b;
    }
    c->readPos = pos;
    c->line[n] = 0;
    if (cut) c->pendingLineError = msg::LineTooLong;
    if (n == 0 && pos >= len && !cut) return -1;
    return n;
}

int LineNumberAt(Context *c, uint32_t target) {
    // Markers name the number of the line after them; plain lines count up.
    int line = 1;
    bool atStart = true;
    const uint8_t *s = c->script;
    uint32_t base = c->scriptBase;
    for (uint32_t i = 0; i < target && i < c->scriptLen; ++i) {
        uint8_t b = Unscramble(s[i], base + i);
        if (atStart && b == ';' && i + 7 < c->scriptLen && Unscramble(s[i + 1], base + i + 1) == 0x0B) {
            uint32_t n = 0;
            for (int k = 0; k < 4; ++k) n = (n << 6) | (Unscramble(s[i + 4 + k], base + i + 4 + k) & 0x3F);
            while (i < target && Unscramble(s[i], base + i) != '\n') ++i;
            line = (int)n;
            atStart = true;
            continue;
        }
        if (b == '\n') {
            ++line;
            atStart = true;
        } else {
            atStart = false;
        }
    }
    return line;
}

namespace {

bool DirectiveIs(const char *line, const char *word) {
    size_t n = strlen(word);
    return _strnicmp(line, word, n) == 0;
}

// Reports a directive error under the line's text and ends the run.
int DirectiveError(Context *c, unsigned code) {
    c->lineText[0] = 0;
    ReportError(c, code, c->line);
    c->finalError = (int32_t)code;
    c->error = 0;
    return 0;
}

// A line whose first word is no structure keyword, with no %substitution%
// and no label that could change that.
bool PlainSkippedLine(Context *c, const char *line) {
    if (line[0] == ':' || FastHasChar(line, '%')) return false;
    CachedLine *L = BeginCachedLine(c);
    if (L->plainWhenSkipped) return L->plainWhenSkipped == 1;
    bool plain = true;
    uint8_t b = (uint8_t)line[0];
    int id, n;
    if ((IsAlphaB(b) || b == '@' || b == '_') && LookupKeyword(c, line, true, &id, &n))
        plain = KeywordKind(id) != KK_STATEMENT;
    L->plainWhenSkipped = plain ? 1 : 2;
    return plain;
}

inline Context::SkipEntry &SkipSlot(Context *c, uint32_t from) {
    return c->skipCache[((from * 2654435761u) >> 24) & (kTokenCacheLines - 1)];
}

// Remembers that the line read from `from` is passed over when skipped.
void RememberSkippedLine(Context *c, uint32_t from) {
    if (c->pendingLineError) return;
    Context::SkipEntry &e = SkipSlot(c, from);
    e.script = c->script;
    e.from = from;
    e.next = c->readPos;
    e.generation = c->tcGeneration;
}

// Reads the next line. Inside a block that does not run, lines already known
// to be plain are stepped over without reading them again.
int NextLine(Context *c, uint32_t *from) {
    if (Skipping(c) && !(c->notifyMask & VOREL_NOTIFY_STATEMENT) && !c->debugStrings) {
        for (int n = 0; n < 1024; ++n) {
            Context::SkipEntry &e = SkipSlot(c, c->readPos);
            if (e.script != c->script || e.from != c->readPos || e.generation != c->tcGeneration) break;
            c->readPos = e.next;
        }
    }
    *from = c->readPos;
    Context::LineEntry &e = c->lineCache[((c->readPos * 2654435761u) >> 24) & (kTokenCacheLines - 1)];
    if (e.script == c->script && e.from == c->readPos && e.generation == c->tcGeneration) {
        memcpy(c->line, e.text, sizeof e.text);
        c->lineStart = e.lineStart;
        c->readPos = e.next;
        return e.len;
    }
    int n = ReadLine(c);
    if (n > 0 && n < (int)sizeof e.text && !c->pendingLineError) {
        e.script = c->script;
        e.from = *from;
        e.lineStart = c->lineStart;
        e.next = c->readPos;
        e.generation = c->tcGeneration;
        e.len = (uint16_t)n;
        memcpy(e.text, c->line, (size_t)n + 1);
    }
    return n;
}

// Ends the run on a stop request, reporting a user break when that is wanted.
int StopByUser(Context *c, const char *line) {
    if (c->userBreak && c->showBreakMsg && !(c->breakOptions & 4)) {
        strcpy(c->lineText, line);
        ReportError(c, msg::TerminatedByUser);
        c->error = 0;
    }
    c->finalError = msg::TerminatedByUser;
    return 0;
}

// Runs one statement. Working memory the statement cannot have (a C++
// allocation that fails deep inside it) fails the statement as out of
// memory, with the evaluation state put back as it was before the line.
int GuardedStatement(Context *c, VorelValue &result, char *line, char *stmt, bool substituted) {
    uint16_t frame = c->curFrame, depth = c->evalDepth;
    uint8_t assign = c->assignAllowed;
    try {
        return ExecuteStatement(c, result, line, stmt, substituted);
    } catch (...) {
        c->curFrame = frame;
        c->evalDepth = depth;
        c->assignAllowed = assign;
        c->tcLine = nullptr;
        ValueClear(result);  // what it held may be half made: dropped, not released
        c->error = msg::OutOfStringMemory;
        return 0;
    }
}

int RunLines(Context *c, VorelValue *returned);

}  // namespace

int RunMainLoop(Context *c, VorelValue *returned) {
    int r;
    try {
        r = RunLines(c, returned);
    } catch (...) {
        // Even reporting an error found no memory: the run ends here.
        c->finalError = msg::OutOfStringMemory;
        c->error = 0;
        r = 0;
    }
    if (c->traceRun.statementHook) {
        try {
            TraceRunEnded(c, c->finalError, c->runningUdf != kMainScript);
        } catch (...) {
            // A trace that finds no memory writes nothing.
        }
    }
    return r;
}

namespace {

int RunLines(Context *c, VorelValue *returned) {
    int result = 0;
    VorelValue result_;
    ValueClear(result_);
    uint32_t defLineStart = 0;
    c->pendingLineError = 0;
    uint32_t lineFrom = c->readPos;
    int len = NextLine(c, &lineFrom);
    while (len >= 0) {
        uint32_t thisLineStart = c->lineStart;
        char *line = c->line;
        uint16_t lineError = c->pendingLineError;
        c->pendingLineError = 0;
        if (line[0] == 0 || line[0] == ';') {
            len = NextLine(c, &lineFrom);
            continue;
        }
        if (!lineError && line[0] == '#') {
            bool df = DirectiveIs(line, "#DefineFunction"), ds = DirectiveIs(line, "#DefineSubroutine");
            bool ef = DirectiveIs(line, "#EndFunction"), es = DirectiveIs(line, "#EndSubroutine");
            if (df || ds) {
                if (c->inDefinition) return DirectiveError(c, df ? msg::NestedDefineFunction : msg::NestedDefineSubroutine);
                if (c->udfCount >= kMaxUdf) return DirectiveError(c, msg::TooManyUdfs);
                unsigned err = RegisterRoutine(c, line + (df ? 15 : 17), ds, c->readPos);
                if (err) return DirectiveError(c, err);
                c->inDefinition = 1;
                c->definitionIsSub = ds;
                len = NextLine(c, &lineFrom);
                continue;
            }
            if (ef || es) {
                if (!c->inDefinition) return DirectiveError(c, ef ? msg::EndFunctionWithoutDefine : msg::EndSubroutineWithoutDefine);
                // The body runs up to the start of this line (blanks included).
                defLineStart = thisLineStart;
                while (defLineStart > 0 && defLineStart > c->udfs[c->udfCount].bodyStart) {
                    uint8_t b = Unscramble(c->script[defLineStart - 1], c->scriptBase + defLineStart - 1);
                    if (b != ' ' && b != '\t') break;
                    --defLineStart;
                }
                unsigned err = FinishRoutine(c, defLineStart);
                if (err) return DirectiveError(c, err);
                c->inDefinition = 0;
                len = NextLine(c, &lineFrom);
                continue;
            }
        }
        if (c->inDefinition) {
            if (lineError) return DirectiveError(c, lineError);
            len = NextLine(c, &lineFrom);
            continue;
        }
        int subst = 1;
        c->skipping = Skipping(c);
        // Inside a block that does not run only structure words matter: a
        // plain line is passed over without substitution or tokenizing.
        if (c->skipping && !lineError && !(c->notifyMask & VOREL_NOTIFY_STATEMENT) && !c->debugStrings &&
            c->debugMode >= 0 && PlainSkippedLine(c, line)) {
            RememberSkippedLine(c, lineFrom);
            c->stmtClass = 2;
            PumpBetweenStatements(c);
            if (c->stopRequested) return StopByUser(c, line);
            len = NextLine(c, &lineFrom);
            continue;
        }
        if (!lineError) {
            subst = Substitute(c, line);
            if (subst == 0) {
                if (c->skipping) {
                    c->error = 0;
                    subst = 1;
                } else {
                    unsigned code = c->error;
                    strcpy(c->lineText, line);
                    ReportError(c, code);
                    c->finalError = (int32_t)code;
                    c->error = 0;
                    return 0;
                }
            }
        }
        char *stmt = line;
        if (line[0] == ':') {
            while (*stmt && *stmt != ' ' && *stmt != '\t') ++stmt;
            while (*stmt == ' ' || *stmt == '\t') ++stmt;
            if (!*stmt || *stmt == ';') {
                len = NextLine(c, &lineFrom);
                continue;
            }
        }
        if (c->debugStrings && !c->background) {
            OutputDebugStringA(">>>>>");
            OutputDebugStringA(line);
            OutputDebugStringA("<<<<<\r\n");
        }
        if (c->notifyMask & VOREL_NOTIFY_STATEMENT) {
            NotifyHost(c, VOREL_NOTE_STATUS, c->scriptDepth ? "3" : "2", stmt);
            if (c->error == msg::CodeStopSilent) {
                c->finalError = msg::CodeStopSilent;
                c->error = 0;
                return 0;
            }
        }
        if (c->traceRun.statementHook) {
            TraceBeforeStatement(c, stmt, c->skipping);
            if (c->error) lineError = c->error;  // the step debugger was cancelled
        }
        if (lineError) c->error = lineError;
        int outcome = 1;
        if (!lineError) {
            outcome = GuardedStatement(c, result_, line, stmt, subst == 2);
            if (c->traceRun.statementHook) TraceAfterStatement(c, result_);
            if (outcome < 0 && returned && !c->error) {
                ValueRelease(c, *returned);
                *returned = result_;
                ValueClear(result_);
            }
            ValueRelease(c, result_);
        }
        outcome = StatementDriver(c, line, outcome);
        if (outcome != 1) {
            result = outcome < 0 ? 0 : outcome;
            break;
        }
        PumpBetweenStatements(c);
        if (c->stopRequested) return StopByUser(c, line);
        len = NextLine(c, &lineFrom);
    }
    if (len < 0 && c->inDefinition) {
        c->inDefinition = 0;
        c->lineText[0] = 0;
        unsigned code = msg::DefineWithoutEnd;
        ReportError(c, code, c->line);
        c->finalError = (int32_t)code;
        return 0;
    }
    return result;
}

}  // namespace

}  // namespace vorel
