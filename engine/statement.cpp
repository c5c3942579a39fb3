/*
 * Executes one statement of a script line by looking its first token up in the keyword table and
 * sending it to a command, a control structure or the expression evaluator. Control structures
 * share a fixed stack of StructFrame entries in the Context. Any nonzero state in the top frame
 * makes ordinary lines be skipped, and a loop goes back by setting readPos to the frame's resume
 * position. An If's condition waits in heldIf for a Then or Else on the same or a later line, and
 * inBreakable decides whether Break and Continue are accepted. Labels are found by scanning the
 * unscrambled script and are remembered per line in a small jump cache; the exported functions at
 * the end push, pop and reset this shared state.
 */
#include "statement.h"
#include "com.h"
#include "chars.h"
#include "errors.h"
#include "extender.h"
#include "expression.h"
#include "operators.h"
#include "heap.h"
#include "keyword_table.h"
#include "loader.h"
#include "messages.h"
#include "msgids.h"
#include "pump.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"
#include <cstring>
#include <string>

namespace vorel {

namespace {

// Statement classes, for the trace.
enum StatementClass : uint8_t {
    // Each handler stores one of these in c->stmtClass, and sets c->condFlag beside it to say
    // whether the branch or loop body was taken.
    SC_PLAIN = 0, SC_SINGLE_IF = 1, SC_SKIPPED = 2, SC_WHILE = 3, SC_END = 4, SC_SWITCH = 5, SC_BREAK = 6,
    SC_CONTINUE = 7, SC_FOR = 8, SC_JUMP = 9, SC_BLOCK_IF = 10, SC_BLOCK_ELSE = 11, SC_CASE = 12,
    SC_ELSEIF = 15,
};

// The caller must make sure structDepth is at least 1; every use below checks the depth, or a
// condition that needs a frame, before calling this.
inline StructFrame &Top(Context *c) { return c->structs[c->structDepth - 1]; }

// These four kinds accept Break and Continue: pushing one sets inBreakable, and popping one
// restores the value saved when it was pushed.
bool OpensBreakable(uint16_t kind) {
    return kind == kw::while_ || kind == kw::for_ || kind == kw::foreach || kind == kw::switch_;
}
// The three Gosub kinds record heldIf at the moment of the call (0, 1 or none), so that Return can
// hand it back to a following Else line.
bool IsGosubKind(uint16_t kind) {
    return kind == kFrameGosubFalse || kind == kFrameGosubTrue || kind == kFrameGosubNone;
}
// A routine frame marks where a user-defined call began; Return and Goto stop searching outwards
// at it.
bool IsRoutineKind(uint16_t kind) { return kind == kFrameCall || kind == kFrameRoutine; }

// Opens a frame. The count is checked before it is raised, so a refused
// push leaves the stack exactly as it was.
bool Push(Context *c, uint16_t kind, uint8_t state, uint32_t resume) {
    if (c->structDepth >= kStructDepth) {
        SetError(c, msg::NestingTooComplex);
        return false;
    }
    // The slot is reset to a default frame before it is filled, so fields left by an earlier frame
    // at this depth never leak into the new one.
    StructFrame &f = c->structs[c->structDepth++];
    f = StructFrame{};
    f.kind = kind;
    f.state = state;
    f.resume = resume;
    f.linePos = c->lineStart;
    f.script = c->script;
    f.routine = c->runningUdf;
    f.inRoutine = c->runningUdf != kMainScript;
    // A Gosub body starts with Break and Continue disallowed, so they cannot reach a loop in the
    // caller. Pop restores inBreakable only for breakable kinds, so PopFrame and ReturnStatement
    // restore it themselves for Gosub frames.
    f.savedBreakable = c->inBreakable;
    if (OpensBreakable(kind)) c->inBreakable = 1;
    else if (IsGosubKind(kind)) c->inBreakable = 0;
    return true;
}

// The cleared frame names kMainScript as its routine instead of the zero value left by default
// initialisation.
void ClearFrame(StructFrame &f) {
    f = StructFrame{};
    f.routine = kMainScript;
}

void Pop(Context *c) {
    StructFrame &f = Top(c);
    if (OpensBreakable(f.kind)) c->inBreakable = f.savedBreakable;
    ClearFrame(f);
    --c->structDepth;
}

// Cuts the stack back to `depth` frames without restoring anything.
void CutTo(Context *c, uint16_t depth) {
    while (c->structDepth > depth) ClearFrame(c->structs[--c->structDepth]);
}

// True when nothing but blanks or a comment is left on the line.
bool RestIsEmpty(const Context *c) {
    // ';' starts a comment, so "then ; note" still counts as a bare Then and opens a block If.
    const char *p = c->cursor;
    while (*p == ' ' || *p == '\t') ++p;
    return *p == 0 || *p == ';';
}

// The statement must end here.
bool ExpectEnd(Context *c) {
    // TC_NONE is the token class at the end of the statement; any other token is left-over text.
    if (c->tokClass != TC_NONE) {
        Fail(c, msg::ExpressionContinues, msg::InfoExtraCharacters);
        return false;
    }
    return true;
}

// Evaluates a condition at the current token: 1 true, 0 false, -1 error.
int Condition(Context *c) {
    VorelValue v;
    ValueClear(v);
    // Whatever the evaluation produced is released at the end, on success and on failure alike.
    ProcessSubExpression(c, v, 0, 0, nullptr);
    int r = -1;
    if (!Failed(c)) {
        if (ToInt(c, v, true)) r = v.v.i != 0;
        else if (v.v.kind & VK_FLOAT) r = 1;  // too large for an integer: not 0
        else if (!Failed(c)) SetError(c, msg::NotConvertibleToNumber);
    }
    ValueRelease(c, v);
    return r;
}

// Evaluates an expression at the current token into `v`, which must be a
// number; `code` is the error for anything else.
bool NumberAt(Context *c, VorelValue &v, unsigned code) {
    ProcessSubExpression(c, v, 0, 0, nullptr);
    if (Failed(c)) return false;
    // A class below 0 means the value is not a number, 0 an integer and anything else a
    // floating-point value.
    int cls = NumericClass(c, v);
    if (cls < 0) {
        if (!Failed(c)) SetError(c, code);
        return false;
    }
    // Keep the number alone, without the text it came from.
    if (cls == 0) ValueSetInt(c, v, v.v.i);
    else ValueSetFloat(c, v, v.v.d);
    return true;
}

// Reads a label word; false with 3071 (none) or 3073 (not a label word).
bool ReadLabel(Context *c, char *label, size_t size) {
    GetStringToken(c);
    // The tokenizer's own error is cleared so that the label-specific error is the one reported.
    if (Failed(c)) {
        c->error = 0;
        SetError(c, msg::GotoLabelMissing);
        return false;
    }
    if (c->tokClass == TC_NONE) {
        SetError(c, msg::MissingStatement);
        return false;
    }
    // A label longer than the buffer is cut to size - 1 bytes and always terminated; with size 10,
    // a 15-character label keeps its first 9 characters.
    size_t n = strlen(c->tokText);
    if (n >= size) n = size - 1;
    memcpy(label, c->tokText, n);
    label[n] = 0;
    return true;
}

// Jumps to a label; a line that is not the product of a substitution
// remembers its target, so that later runs of it jump at once.
bool JumpTo(Context *c, const char *label, bool substituted) {
    // The top 6 bits of the 32-bit product give a slot from 0 to 63, and the mask keeps it in
    // range. A slot belongs to one line start of one script; another line that hashes to the same
    // slot overwrites it.
    unsigned h = (c->lineStart * 2654435761u) >> 26;  // kJumpCacheSize = 64 entries
    JumpCacheEntry &e = c->jumpCache[h & (kJumpCacheSize - 1)];
    // Zeroed entries have a null script and never match. Substituted lines bypass the cache
    // because their label text may differ from one run to the next.
    if (!substituted && e.script == c->script && e.linePos == c->lineStart && e.script) {
        c->readPos = e.target;
        return true;
    }
    // On a miss, LabelJump scans the script and sets readPos; that position becomes the cached
    // target.
    if (!LabelJump(c, label)) return false;
    if (!substituted) {
        e.script = c->script;
        e.linePos = c->lineStart;
        e.target = c->readPos;
    }
    return true;
}

// Maps the `to` of a For line whose text was substituted back to the line
// as written: the first word "to" outside quotes and %names%.
bool ToPositionAsWritten(Context *c, uint32_t *pos) {
    // Positions here are script positions, not line-buffer positions, so each byte is read from
    // the script itself through Unscramble at its absolute offset.
    const uint8_t *s = c->script;
    uint32_t base = c->scriptBase, len = c->scriptLen;
    auto at = [&](uint32_t i) -> uint8_t { return i < len ? Unscramble(s[i], base + i) : 0; };
    char quote = 0;
    bool inName = false, seenAssign = false;
    for (uint32_t i = c->lineStart; i < len; ++i) {
        uint8_t b = at(i);
        if (b == 0 || b == '\n') break;
        // Inside quotes only the same quote character ends the string; other characters are passed
        // over.
        if (quote) {
            if (b == (uint8_t)quote) quote = 0;
            continue;
        }
        if (b == '%') { inName = !inName; continue; }
        if (inName) continue;
        if (b == '"' || b == '\'' || b == '`') { quote = (char)b; continue; }
        if (b == ';') break;
        // Only a "to" after the '=' counts, so a counter named to, as in "For to = 1 to 5", is not
        // taken for the keyword.
        if (b == '=') seenAssign = true;
        if (!seenAssign || LowerB(b) != 't' || LowerB(at(i + 1)) != 'o') continue;
        // Both ends must be word boundaries: in "For i = 1 to 10" the match is the 't' before 10,
        // while "total" (word char after) and "into" (word char before) are rejected.
        bool startOk = i == c->lineStart || !IsWordB(at(i - 1));
        if (startOk && !IsWordB(at(i + 2))) {
            *pos = i;
            return true;
        }
    }
    return false;
}

// The limit test of a For loop; the current token is `to`. `stepping`: the
// tail of the line is read again at the end of an iteration.
int LimitTest(Context *c, bool stepping) {
    // The top frame is the For frame; the structs array does not move, so this reference stays
    // valid across the evaluations below.
    StructFrame &f = Top(c);
    VorelValue limit, var, step;
    ValueClear(limit);
    ValueClear(var);
    ValueClear(step);
    auto done = [&](int r) {
        ValueRelease(c, limit);
        ValueRelease(c, var);
        ValueRelease(c, step);
        return r;
    };
    // Moves past `to` to the start of the limit expression.
    GetToken(c);
    if (Failed(c) || !NumberAt(c, limit, msg::ForCounterNotNumber)) return done(0);
    // slotA holds the counter's slot as cached when the loop was opened or last looked up.
    uint16_t slot = f.slotA;
    {
        // The body may have dropped the loop variable and another variable
        // may have taken its slot since: the counter is found again by name.
        const VarFrame &vf = CurFrame(c);
        if (slot >= vf.used || !vf.vars[slot].v.kind || strcmp(vf.vars[slot].name, f.loopVar) != 0) {
            slot = LookupVar(c, f.loopVar);
            if (slot == kNoSlot) return done((SetError(c, msg::UndefinedVariable), 0));
            f.slotA = slot;
        }
    }
    if (!IsDefined(Vars(c)[slot].v.kind)) return done((SetError(c, msg::ForCounterNotNumber), 0));
    if (!ReadVar(c, slot, var)) return done(0);
    if (NumericClass(c, var) < 0) return done(Failed(c) ? 0 : (SetError(c, msg::ForCounterNotNumber), 0));
    // An optional `by` gives the step; without it the step is 1. A step of 0 counts as ascending.
    if (TokenIs(c, kw::by)) {
        GetToken(c);
        if (Failed(c) || !NumberAt(c, step, msg::ForCounterNotNumber)) return done(0);
    } else {
        ValueSetInt(c, step, 1);
    }
    if (!ExpectEnd(c)) return done(0);
    bool descending = (step.v.kind & VK_INT) ? step.v.i < 0 : step.v.d < 0.0;
    if (stepping) {
        // Integer overflow guard: a counter of 2147483640 with step 10 gives 2147483650, above
        // INT32_MAX, so the loop ends here without being compared.
        if ((var.v.kind & VK_INT) && (step.v.kind & VK_INT)) {
            int64_t next = (int64_t)var.v.i + step.v.i;
            if (next > INT32_MAX || next < INT32_MIN) {
                // The counter cannot pass the limit without wrapping: the
                // loop has run its course.
                f.state = FS_UNMATCHED;
                c->condFlag = 0;
                return done(1);
            }
        }
        ApplyBinary(c, var, kw::op_plus, step);
        if (Failed(c) || !AssignVar(c, slot, var)) return done(0);
    }
    // Ascending, the loop continues while limit >= counter; for "For i = 1 to 3" the counter
    // reaches 4 after the third pass, 3 >= 4 fails, the state becomes FS_UNMATCHED and Next pops
    // the frame. Descending uses limit <= counter.
    int holds = CompareValues(c, descending ? kw::op_le : kw::op_ge, limit, var, false);
    if (holds < 0) return done(0);
    f.state = holds ? FS_RUNNING : FS_UNMATCHED;
    c->condFlag = (uint8_t)holds;
    return done(1);
}

// Declared ahead so that the single-line Then and Else forms can run the rest of their line as a
// statement.
int Execute(Context *c, VorelValue &result, char *stmt, char *line, bool substituted);

// The part of an If line from `then` on, or a line that starts with `then`.
// The current token is `then` or the end of the line.
int ThenPart(Context *c, VorelValue &result, uint8_t skip, char *line, bool substituted) {
    // "Follows" means text after `then` on the same line: the single-line form. A bare `then`, or
    // the end of an If line, opens a block.
    bool follows = TokenIs(c, kw::then) && !RestIsEmpty(c);
    if (!follows) {
        // In skipped code the block frame is still pushed, with state FS_SKIPPING, so its Else and
        // EndIf pair up with it.
        if (skip) {
            c->stmtClass = SC_SKIPPED;
            return Push(c, kFrameIfThen, FS_SKIPPING, 0) ? 1 : 0;
        }
        // heldIf is -1 when no If has left a condition waiting.
        if (c->heldIf < 0) return (SetError(c, msg::NoIfForThenElse), 0);
        int cond = c->heldIf;
        if (!Push(c, kFrameIfThen, cond ? FS_RUNNING : FS_UNMATCHED, 0)) return 0;
        c->stmtClass = SC_BLOCK_IF;
        c->condFlag = (uint8_t)cond;
        // The condition is used up by the block. The single-line form below leaves it set, so an
        // Else on the next line can still read it.
        c->heldIf = -1;
        return 1;
    }
    c->stmtClass = SC_SINGLE_IF;
    if (skip) return 1;
    if (c->heldIf < 0) return (SetError(c, msg::NoIfForThenElse), 0);
    c->condFlag = (uint8_t)(c->heldIf == 1);
    if (c->heldIf != 1) return 1;
    // The cursor is just past `then`, so the rest of the line runs as a statement of its own.
    int r = Execute(c, result, c->cursor, line, substituted);
    // A plain statement after Then is still recorded as the If's outcome.
    if (c->stmtClass == SC_PLAIN) {
        c->stmtClass = SC_SINGLE_IF;
        c->condFlag = 1;
    }
    return r;
}

int IfStatement(Context *c, VorelValue &result, uint8_t skip, char *line, bool substituted) {
    if (skip) {
        // Only the shape of the line matters: read up to `then`.
        for (;;) {
            // A skipped If line is never evaluated; on a tokenizer error the cursor moves one
            // character past the bad token and reading goes on, so the loop cannot stall on the
            // same spot.
            GetToken(c);
            if (Failed(c)) {
                c->error = 0;
                if (*c->tokStart) c->cursor = c->tokStart + 1;
                continue;
            }
            if (c->tokClass == TC_NONE || TokenIs(c, kw::then)) break;
        }
        return ThenPart(c, result, skip, line, substituted);
    }
    GetToken(c);
    if (Failed(c)) return 0;
    int cond = Condition(c);
    if (cond < 0) return 0;
    // After the condition, only `then` or the end of the line may follow.
    if (c->tokClass != TC_NONE && !TokenIs(c, kw::then)) return (Fail(c, msg::ThenNotFound, msg::InfoExtraPunctuation), 0);
    // heldIf becomes 0 or 1 and is read by ThenPart, here or on a later line.
    c->heldIf = (int8_t)cond;
    return ThenPart(c, result, skip, line, substituted);
}

int ElseStatement(Context *c, VorelValue &result, uint8_t skip, char *line, bool substituted) {
    // The single-line Else runs the rest of the line only when the waiting If condition was false.
    if (!RestIsEmpty(c)) {
        c->stmtClass = SC_SINGLE_IF;
        if (skip) return 1;
        if (c->heldIf < 0) return (SetError(c, msg::NoIfForThenElse), 0);
        c->condFlag = (uint8_t)(c->heldIf == 0);
        if (c->heldIf != 0) return 1;
        return Execute(c, result, c->cursor, line, substituted);
    }
    if (!c->structDepth) return (SetError(c, msg::EndNoMatch), 0);
    StructFrame &f = Top(c);
    if (f.kind != kFrameIfThen) return (SetError(c, msg::ElseNoMatchingIf), 0);
    // Running becomes unmatched, so the Else branch is skipped, and unmatched becomes running.
    // Skipping, Break and Continue states are left as they are, so the branch stays skipped.
    if (f.state == FS_RUNNING || f.state == FS_UNMATCHED) {
        f.state = f.state == FS_RUNNING ? FS_UNMATCHED : FS_RUNNING;
        c->stmtClass = SC_BLOCK_ELSE;
        c->condFlag = f.state == FS_RUNNING;
    } else {
        c->stmtClass = SC_SKIPPED;
    }
    // The frame changes kind, so a second Else, or an ElseIf after an Else, finds no IfThen frame
    // and fails.
    f.kind = kFrameIfElse;
    return 1;
}

int ElseIfStatement(Context *c) {
    if (!c->structDepth || Top(c).kind != kFrameIfThen) return (SetError(c, msg::ElseIfNoMatchingIf), 0);
    StructFrame &f = Top(c);
    c->stmtClass = SC_SKIPPED;
    // A branch above has already run, so every later ElseIf and the Else are skipped until EndIf.
    if (f.state == FS_RUNNING) {
        f.state = FS_SKIPPING;  // an earlier branch ran
        return 1;
    }
    // Skipping, Break and Continue states leave the condition unevaluated.
    if (f.state != FS_UNMATCHED) return 1;
    GetToken(c);
    if (Failed(c)) return 0;
    int cond = Condition(c);
    if (cond < 0) return 0;
    // ElseIf has no single-line form: `then` must end the line.
    if (!TokenIs(c, kw::then)) return (Fail(c, msg::ThenNotFound, msg::InfoExtraPunctuation), 0);
    GetToken(c);
    if (Failed(c) || !ExpectEnd(c)) return 0;
    if (cond) {
        Top(c).state = FS_RUNNING;
        c->stmtClass = SC_ELSEIF;
        c->condFlag = 1;
    }
    return 1;
}

int WhileStatement(Context *c, uint8_t skip) {
    c->stmtClass = SC_WHILE;
    // resume is the While line itself: EndWhile jumps back there so that the condition is
    // evaluated again.
    if (skip) return Push(c, kw::while_, FS_SKIPPING, c->lineStart) ? 1 : 0;
    GetToken(c);
    if (Failed(c)) return 0;
    if (c->tokClass == TC_NONE) return (SetError(c, msg::MissingStatement), 0);
    int cond = Condition(c);
    if (cond < 0 || !ExpectEnd(c)) return 0;
    // A false condition still pushes a frame, in state FS_UNMATCHED, so that the body is skipped
    // up to the matching EndWhile.
    if (!Push(c, kw::while_, cond ? FS_RUNNING : FS_UNMATCHED, c->lineStart)) return 0;
    c->condFlag = (uint8_t)cond;
    return 1;
}

// The top frame must be of kind `a` or `b` for an end word.
bool EndMatches(Context *c, uint16_t a, uint16_t b) {
    if (!c->structDepth) return (SetError(c, msg::EndNoMatch), false);
    uint16_t k = Top(c).kind;
    if (k != a && k != b) return (SetError(c, msg::EndMismatch), false);
    return true;
}

int EndWhile(Context *c) {
    c->stmtClass = SC_END;
    if (!EndMatches(c, kw::while_, kw::while_)) return 0;
    StructFrame &f = Top(c);
    // EndWhile pops the frame every time. When looping, the While line pushes a fresh frame on its
    // next run. Break stops the loop, while a Continue state is not in the mask and so loops back.
    if (!(f.state & (FS_UNMATCHED | FS_SKIPPING | FS_BREAK))) c->readPos = f.resume;
    Pop(c);
    return 1;
}

int ForStatement(Context *c, uint8_t skip, char *line, bool substituted) {
    c->stmtClass = SC_FOR;
    if (skip) return Push(c, kw::for_, FS_SKIPPING, 0) ? 1 : 0;
    GetToken(c);
    if (Failed(c)) return 0;
    if (c->tokClass != TC_VARIABLE) return (SetError(c, msg::ForBadSyntax), 0);
    // The name is copied because later tokens overwrite tokText; it is cut to kNameMax + 1
    // characters.
    char name[kNameMax + 2];
    size_t nameLen = strnlen(c->tokText, sizeof name - 1);
    memcpy(name, c->tokText, nameLen);
    name[nameLen] = 0;
    GetToken(c);
    if (Failed(c)) return 0;
    if (!TokenIs(c, kw::op_assign)) return (SetError(c, msg::ForBadSyntax), 0);
    GetToken(c);
    if (Failed(c)) return 0;
    VorelValue start;
    ValueClear(start);
    if (!NumberAt(c, start, msg::ForCounterNotNumber)) {
        ValueRelease(c, start);
        return 0;
    }
    // The start value may have dropped or moved the variable: find it again.
    uint16_t slot = CreateVar(c, name, false);
    if (slot == kNoSlot) {
        ValueRelease(c, start);
        if (!Failed(c)) SetError(c, msg::UndefinedVariable);
        return 0;
    }
    AssignVarMove(c, slot, start);
    // After the start expression the current token must be `to`.
    if (!TokenIs(c, kw::to)) return (SetError(c, msg::ForBadSyntax), 0);
    uint32_t toPos;
    // The offset of `to` in the line buffer is added to the line's script position. If the buffer
    // holds the line from lineStart, "For i = 1 to 5" starting at position 1000 gives 1010.
    // Substituted text no longer lines up with the script, which is why ToPositionAsWritten is
    // used for it.
    if (!substituted) toPos = c->lineStart + (uint32_t)(c->tokStart - line);
    else if (!ToPositionAsWritten(c, &toPos)) return (SetError(c, msg::ForBadSyntax), 0);
    // Next jumps to toPos, so the run loop reads "to 5 …" as a statement of its own; ToStatement
    // then steps the counter and tests it again.
    if (!Push(c, kw::for_, FS_RUNNING, toPos)) return 0;
    Top(c).slotA = slot;
    // The name is kept so that LimitTest can find the counter again if its slot changes.
    memcpy(Top(c).loopVar, Vars(c)[slot].name, kNameMax);
    Top(c).loopVar[kNameMax] = 0;
    // The first test does not step: with "For i = 5 to 1" the frame becomes unmatched at once and
    // the body is skipped to Next.
    return LimitTest(c, false);
}

int ToStatement(Context *c, uint8_t skip) {
    c->stmtClass = SC_FOR;
    // A line starting with `to` comes from Next's jump back; in skipped code it is only
    // classified.
    if (skip) {
        c->stmtClass = SC_SKIPPED;
        return 1;
    }
    if (!c->structDepth || Top(c).kind != kw::for_) return (SetError(c, msg::MisplacedTo), 0);
    return LimitTest(c, true);
}

int NextStatement(Context *c) {
    c->stmtClass = SC_END;
    if (!EndMatches(c, kw::for_, kw::foreach)) return 0;
    StructFrame &f = Top(c);
    // After a Break out of a ForEach, its hidden enumerator variable is dropped before the frame
    // goes.
    if (f.kind == kw::foreach && (f.state & FS_BREAK) && f.slotB) {
        // The hidden enumerator variable goes with the loop.
        DropSlot(c, f.slotB);
        f.slotB = 0;
    }
    // The loop is not finished: a For resumes at its `to` and a ForEach at its own line. Resetting
    // the state clears a pending Continue.
    if (!(f.state & (FS_UNMATCHED | FS_SKIPPING | FS_BREAK))) {
        c->readPos = f.resume;
        f.state = FS_RUNNING;
        return 1;
    }
    Pop(c);
    return 1;
}

int ForEachStatement(Context *c, uint8_t skip) {
    c->stmtClass = SC_FOR;
    // Next does not pop a ForEach frame while it is running, so a frame on top that belongs to
    // this line of this script means that the next element is due.
    bool reentry = c->structDepth && Top(c).kind == kw::foreach && Top(c).resume == c->lineStart &&
                   Top(c).script == c->script;
    if (reentry) {
        // The next element of the collection, or the end of the loop.
        StructFrame &f = Top(c);
        int got = f.slotB ? ForEachNext(c, f.slotB, f.slotA) : 0;
        if (got < 0) return 0;
        // A collection that is exhausted leaves the frame unmatched, and the following Next pops
        // it.
        if (got == 0) {
            if (f.slotB) DropSlot(c, f.slotB);
            f.slotB = 0;
            f.state = FS_UNMATCHED;
            return 1;
        }
        f.state = FS_RUNNING;
        c->condFlag = 1;
        return 1;
    }
    if (skip) return Push(c, kw::foreach, FS_SKIPPING, c->lineStart) ? 1 : 0;
    GetToken(c);
    if (Failed(c)) return 0;
    if (c->tokClass != TC_VARIABLE) return (SetError(c, msg::ForEachBadSyntax), 0);
    // The element variable's slot comes from the tokenizer; ForEachNext writes each element into
    // it.
    uint16_t slot = c->tokSlot;
    if (!Push(c, kw::foreach, FS_RUNNING, c->lineStart)) return 0;
    Top(c).slotA = slot;
    GetStringToken(c);
    // The word `in` is read as a plain string token and compared without regard to case.
    if (Failed(c) || c->tokClass != TC_STRING || _stricmp(c->tokText, "in") != 0) {
        c->error = 0;
        return (SetError(c, msg::ForEachBadSyntax), 0);
    }
    GetToken(c);
    if (Failed(c)) return 0;
    VorelValue coll;
    ValueClear(coll);
    ProcessSubExpression(c, coll, 0, 0, nullptr);
    bool ok = !Failed(c) && ExpectEnd(c);
    // Only object values can be enumerated; anything else gives the ForEach syntax error.
    bool isObject = (coll.v.kind & VK_OBJECT) != 0;
    if (!ok || !isObject) {
        ValueRelease(c, coll);
        return ok ? (SetError(c, msg::ForEachBadSyntax), 0) : 0;
    }
    uint16_t enumSlot = 0;
    // ForEachOpen keeps its enumerator in a hidden variable slot, so the collection value can be
    // released right after.
    bool opened = ForEachOpen(c, coll, &enumSlot);
    ValueRelease(c, coll);
    if (!opened) return 0;
    Top(c).slotB = enumSlot;
    int got = ForEachNext(c, enumSlot, slot);
    if (got < 0) return 0;
    // An empty collection leaves the frame unmatched, so the body is skipped to Next.
    if (got == 0) {
        DropSlot(c, enumSlot);
        Top(c).slotB = 0;
        Top(c).state = FS_UNMATCHED;
        return 1;
    }
    c->condFlag = 1;
    return 1;
}

// The rest of a Switch or Case line: an integer expression and nothing
// after it (3364 for a floating-point value or one that is no integer).
bool SwitchValue(Context *c, uint32_t *value) {
    GetToken(c);
    if (Failed(c)) return false;
    VorelValue v;
    ValueClear(v);
    ProcessSubExpression(c, v, 0, 0, nullptr);
    bool ok = !Failed(c) && ExpectEnd(c);
    // Any floating-point value is refused, even a whole one such as 2.0.
    bool isInt = ok && !(v.v.kind & VK_FLOAT) && ToInt(c, v, false);
    *value = (uint32_t)v.v.i;
    ValueRelease(c, v);
    if (ok && !isInt) SetError(c, msg::SwitchNotInteger);
    return ok && isInt;
}

int SwitchStatement(Context *c, uint8_t skip) {
    c->stmtClass = SC_SWITCH;
    if (skip) return Push(c, kw::switch_, FS_SKIPPING, 0) ? 1 : 0;
    uint32_t value;
    if (!SwitchValue(c, &value)) return 0;
    // A frame field cannot hold all 32 bits, so the value is split: the high 16 bits go to resume
    // and the low 16 to slotA. 0x00012345 gives resume 1 and slotA 0x2345; -1 gives 0xFFFF in
    // both. The frame starts unmatched, so lines are skipped until a Case matches.
    if (!Push(c, kw::switch_, FS_UNMATCHED, value >> 16)) return 0;
    Top(c).slotA = (uint16_t)(value & 0xFFFF);
    return 1;
}

int CaseStatement(Context *c) {
    c->stmtClass = SC_CASE;
    c->condFlag = 0;
    if (!c->structDepth || Top(c).kind != kw::switch_) return (SetError(c, msg::CaseNoSwitch), 0);
    // Only an unmatched or continuing Switch tests the value. A Case reached while a body is
    // running leaves the state alone, so execution goes on into the next body until Break or
    // EndSwitch.
    if (Top(c).state != FS_UNMATCHED && Top(c).state != FS_CONTINUE) return 1;
    uint32_t value;
    if (!SwitchValue(c, &value)) return 0;
    StructFrame &f = Top(c);
    // The two halves stored by SwitchStatement are put back together before the comparison.
    if (value == ((f.resume << 16) | f.slotA)) {
        f.state = FS_RUNNING;
        c->condFlag = 1;
    }
    return 1;
}

int EndSwitch(Context *c) {
    c->stmtClass = SC_END;
    if (!EndMatches(c, kw::switch_, kw::switch_)) return 0;
    Pop(c);
    return 1;
}

int EndIf(Context *c) {
    c->stmtClass = SC_END;
    if (!EndMatches(c, kFrameIfThen, kFrameIfElse)) return 0;
    // A Break or Continue inside the block is carried to the enclosing frame. For a Break in a
    // block If inside a While, the If's lines are skipped up to here, and the While frame then
    // takes FS_BREAK and does not loop.
    uint8_t pending = Top(c).state & (FS_CONTINUE | FS_BREAK);
    Pop(c);
    if (pending) {
        // Break and Continue travel outwards through the If blocks.
        if (!c->structDepth) return (SetError(c, msg::BreakContinueNoLoop), 0);
        Top(c).state |= pending;
    }
    return 1;
}

int BreakOrContinue(Context *c, uint8_t skip, bool isBreak) {
    c->stmtClass = isBreak ? SC_BREAK : SC_CONTINUE;
    // This check comes before the skip test, so a Break outside any loop is refused even in
    // skipped code.
    if (!c->inBreakable) return (SetError(c, isBreak ? msg::BreakNotInStructure : msg::ContinueNotInStructure), 0);
    if (skip) return 1;
    Top(c).state = isBreak ? FS_BREAK : FS_CONTINUE;
    c->condFlag = 1;
    return 1;
}

int GosubStatement(Context *c, uint8_t skip, int8_t held, bool substituted) {
    c->stmtClass = SC_JUMP;
    c->condFlag = 1;
    if (skip) return 1;
    char label[kLineBuf];
    if (!ReadLabel(c, label, sizeof label)) return 0;
    GetToken(c);
    if (Failed(c) || !ExpectEnd(c)) return 0;
    // held is heldIf as it was before Structure cleared it.
    uint16_t kind = held == 0 ? kFrameGosubFalse : held == 1 ? kFrameGosubTrue : kFrameGosubNone;
    uint16_t depth = c->structDepth;
    uint8_t breakable = c->inBreakable;
    // resume is the current read position; Return puts readPos back there.
    if (!Push(c, kind, FS_RUNNING, c->readPos)) return 0;
    // If the label is not found, the frame is removed and inBreakable restored, since Push cleared
    // it for the Gosub.
    if (!JumpTo(c, label, substituted)) {
        CutTo(c, depth);
        c->inBreakable = breakable;
        return 0;
    }
    return 1;
}

int ReturnStatement(Context *c, VorelValue &result, uint8_t skip) {
    c->stmtClass = SC_JUMP;
    if (skip) return 1;
    GetToken(c);
    if (Failed(c)) return 0;
    bool hasValue = c->tokClass != TC_NONE;
    if (hasValue) {
        ProcessSubExpression(c, result, 0, 0, nullptr);
        if (Failed(c) || !ExpectEnd(c)) return 0;
    } else {
        ValueSetInt(c, result, 0);
    }
    // The search runs from the innermost frame. A Gosub frame takes the jump back, restores
    // inBreakable and heldIf, and cuts the stack to below it. A routine frame keeps itself but
    // loses everything above it, and is marked as returned. In both of the last two cases, and
    // with no frame at all, -1 ends the routine or the run.
    for (int i = c->structDepth - 1; i >= 0; --i) {
        StructFrame &f = c->structs[i];
        if (IsGosubKind(f.kind)) {
            if (hasValue) return (SetError(c, msg::ReturnValueFromGosub), 0);
            c->readPos = f.resume;
            c->inBreakable = f.savedBreakable;
            c->heldIf = f.kind == kFrameGosubFalse ? 0 : f.kind == kFrameGosubTrue ? 1 : -1;
            CutTo(c, (uint16_t)i);
            return 1;
        }
        if (IsRoutineKind(f.kind)) {
            CutTo(c, (uint16_t)(i + 1));
            f.slotA = 1;  // returned
            return -1;
        }
    }
    return -1;
}

int GotoStatement(Context *c, bool substituted) {
    c->stmtClass = SC_JUMP;
    // Frames are searched outwards up to a routine boundary: a Goto that would leave a ForEach is
    // refused.
    for (int i = c->structDepth - 1; i >= 0; --i) {
        uint16_t k = c->structs[i].kind;
        if (IsRoutineKind(k)) break;
        if (k == kw::foreach) return (SetError(c, msg::GotoInForEach), 0);
    }
    char label[kLineBuf];
    if (!ReadLabel(c, label, sizeof label)) return 0;
    return JumpTo(c, label, substituted) ? 1 : 0;
}

int ExecuteCommand(Context *c, VorelValue &result, char *line, bool substituted) {
    char *rest = c->cursor;
    while (*rest == ' ' || *rest == '\t') ++rest;
    // An empty Execute line, or one with only a comment, does nothing.
    if (!*rest || *rest == ';') return 1;
    // EnterNesting pairs with the evalDepth decrement after the nested statement.
    if (!EnterNesting(c)) return 0;
    int r = Execute(c, result, rest, line, substituted);
    --c->evalDepth;
    unsigned code = c->error;
    // Codes below 9000 and the three relayed codes are the errors handled here; any other code is
    // returned unchanged.
    bool handled = code && (code < 9000 || code == msg::CodeRelayedExecute || code == msg::CodeRelayedUdf ||
                            code == msg::CodeRelayedUserError);
    if (!handled) return r;
    // Mode 2 drops the error silently, mode 1 shows it with OK only, and any other mode offers OK
    // and Cancel; Cancel turns it into CodeRelayedExecute so that it stops the caller.
    if (c->executeMode == 2) {
        c->error = 0;
        ClearExtraInfo(c);
        return 1;
    }
    std::string title = "EXECUTE::" + Message(c, code);
    std::string text = std::to_string(code) + ":  " + Message(c, code) + "\n\n" + rest;
    UINT style = c->executeMode == 1 ? MB_OK : (MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    int answer = MessageBoxA(c->ownerWindow, text.c_str(), title.c_str(), style | MB_TASKMODAL);
    ClearExtraInfo(c);
    if (answer == IDCANCEL) {
        c->error = msg::CodeRelayedExecute;
        return 0;
    }
    c->error = 0;
    return 1;
}

int Command(Context *c, VorelValue &result, int id, uint8_t skip, char *line, bool substituted) {
    if (skip) {
        c->stmtClass = SC_SKIPPED;
        return 1;
    }
    c->stmtClass = SC_PLAIN;
    // Ids in the host range (999 ids from kHostKeywordBase) are passed to the host callback, and
    // its result is thrown away.
    if (id >= kHostKeywordBase && id < kHostKeywordBase + 999) {
        if (!c->callback) return (SetError(c, msg::CommandNotDefined), 0);
        VorelValue hostResult;
        ValueClear(hostResult);
        CallHostKeyword(c, id - kHostKeywordBase, nullptr, 0, hostResult);
        ValueRelease(c, hostResult);
        return Failed(c) ? 0 : 1;
    }
    switch (id) {
    case kw::beep:
        MessageBeep(0xFFFFFFFF);
        MessageBeep(MB_OK);
        return 1;
    case kw::exit:
        // Commands never pass through Structure, so the ones that leave the line clear heldIf
        // themselves. Exit stops the run by failing with CodeExit.
        c->heldIf = -1;
        SetError(c, msg::CodeExit);
        return 0;
    case kw::goto_:
        c->heldIf = -1;
        return GotoStatement(c, substituted);
    case kw::yield:
        PumpMessages(c);
        return 1;
    case kw::execute:
        return ExecuteCommand(c, result, line, substituted);
    default:
        SetError(c, msg::CommandNotDefined);
        return 0;
    }
}

int Structure(Context *c, VorelValue &result, int id, uint8_t skip, char *line, bool substituted) {
    switch (id) {
    // Alternate spellings are mapped to one handler each.
    case kw::endfor: id = kw::next; break;
    case kw::select: id = kw::switch_; break;
    case kw::endselect: id = kw::endswitch; break;
    default: break;
    }
    int8_t held = c->heldIf;
    // Only Then and Else can use a waiting If condition; any other structure word drops it. Gosub
    // gets the earlier value through held.
    if (id != kw::then && id != kw::else_) c->heldIf = -1;
    // The two-word form "End If", "End While", "End Switch", "End Select" or "End For" is turned
    // into the single-word end.
    if (id == kw::end) {
        c->stmtClass = SC_END;
        GetToken(c);
        if (Failed(c)) return 0;
        int next = c->tokClass == TC_KEYWORD ? c->tokId : -1;
        switch (next) {
        case kw::if_: id = kw::endif; break;
        case kw::while_: id = kw::endwhile; break;
        case kw::switch_:
        case kw::select: id = kw::endswitch; break;
        case kw::for_: id = kw::next; break;
        default: return (SetError(c, msg::EndUnidentified), 0);
        }
    }
    switch (id) {
    case kw::if_: return IfStatement(c, result, skip, line, substituted);
    case kw::then: return ThenPart(c, result, skip, line, substituted);
    case kw::else_: return ElseStatement(c, result, skip, line, substituted);
    case kw::elseif: return ElseIfStatement(c);
    case kw::endif: return EndIf(c);
    case kw::while_: return WhileStatement(c, skip);
    case kw::endwhile: return EndWhile(c);
    case kw::for_: return ForStatement(c, skip, line, substituted);
    case kw::to: return ToStatement(c, skip);
    case kw::next: return NextStatement(c);
    case kw::foreach: return ForEachStatement(c, skip);
    case kw::switch_: return SwitchStatement(c, skip);
    case kw::case_: return CaseStatement(c);
    case kw::endswitch: return EndSwitch(c);
    case kw::break_: return BreakOrContinue(c, skip, true);
    case kw::continue_: return BreakOrContinue(c, skip, false);
    case kw::gosub: return GosubStatement(c, skip, held, substituted);
    case kw::return_: return ReturnStatement(c, result, skip);
    default: return (SetError(c, msg::CommandNotDefined), 0);
    }
}

// Runs the statement at `stmt` (a position inside `line`).
int Execute(Context *c, VorelValue &result, char *stmt, char *line, bool substituted) {
    // Any nonzero state of the top frame skips the line. Else, ElseIf, Case, Next and the end
    // words act on the frame themselves, so structure lines are still dispatched while skipping.
    uint8_t skip = c->structDepth ? Top(c).state : 0;
    c->skipping = skip != 0;
    while (*stmt == ' ' || *stmt == '\t') ++stmt;
    BeginStatement(c, stmt);
    // The pointer-assignment form is tried only for "*name ="; anything else clears the error and
    // rereads the statement from its start as an ordinary expression.
    if (*stmt == '*' && !skip) {
        // "*name = value" assigns through the pointer held in name.
        BeginStatement(c, stmt + 1);
        c->scratchLookup = 1;
        GetToken(c);
        if (!Failed(c) && c->tokClass == TC_VARIABLE) {
            char *varStart = c->tokStart;
            GetToken(c);
            if (!Failed(c) && TokenIs(c, kw::op_assign)) {
                c->stmtClass = SC_PLAIN;
                // The cursor goes back to the variable, so the whole assignment is evaluated in
                // pointer mode.
                c->cursor = varStart;
                c->scratchLookup = 1;
                GetToken(c);
                ProcessSubExpression(c, result, kAssignStatement, 1, nullptr);
                return Failed(c) ? 0 : 1;
            }
        }
        c->error = 0;
        BeginStatement(c, stmt);
    }
    GetToken(c);
    if (Failed(c)) {
        // Tokenizer errors are ignored on skipped lines.
        if (!skip) return 0;
        c->error = 0;
        c->stmtClass = SC_SKIPPED;
        return 1;
    }
    if (c->tokClass == TC_NONE) {
        if (skip) return 1;
        return (SetError(c, msg::MissingStatement), 0);
    }
    if (c->tokClass == TC_KEYWORD) {
        int id = c->tokId;
        uint32_t kind;
        // Built-in ids index kKeywords, host ids are looked up through the context, and any other
        // id is treated as a function and falls through to expression evaluation.
        if (id >= 0 && id < kKeywordCount) {
            kind = kKeywords[id].kind;
        } else {
            const VorelKeyword *e = id >= kHostKeywordBase && id < kHostKeywordBase + 999 ? KeywordEntry(c, id) : nullptr;
            kind = e ? e->kind : KK_FUNC;
        }
        if (kind == KK_COMMAND) return Command(c, result, id, skip, line, substituted);
        if (kind == KK_STATEMENT) return Structure(c, result, id, skip, line, substituted);
    }
    if (skip) {
        c->stmtClass = SC_SKIPPED;
        return 1;
    }
    c->stmtClass = SC_PLAIN;
    // Everything else, including a line starting with a function keyword, is evaluated as an
    // assignment-capable expression and must use up the whole statement.
    ProcessSubExpression(c, result, kAssignStatement, 0, nullptr);
    if (Failed(c)) return 0;
    return ExpectEnd(c) ? 1 : 0;
}

}  // namespace

int ExecuteStatement(Context *c, VorelValue &result, char *line, char *stmt, bool substituted) {
    c->condFlag = 0;
    c->assignName[0] = 0;
    // The token cache is used only for lines taken unchanged from the script, since substituted
    // text can differ from one run to the next.
    c->tcLine = substituted ? nullptr : BeginCachedLine(c);
    int r = Execute(c, result, stmt, line, substituted);
    c->tcLine = nullptr;
    return r;
}

bool LabelJump(Context *c, const char *label) {
    char want[258];
    size_t n = 0;
    // The label is lowercased and cut to 256 characters; the script's bytes are lowercased as they
    // are compared, so labels match without regard to case.
    for (; label[n] && n < 256; ++n) want[n] = (char)LowerB((uint8_t)label[n]);
    want[n] = 0;
    const uint8_t *s = c->script;
    uint32_t base = c->scriptBase, len = c->scriptLen;
    auto at = [&](uint32_t i) -> uint8_t { return i < len ? Unscramble(s[i], base + i) : 0; };
    auto startsWith = [&](uint32_t i, const char *word) {
        for (; *word; ++word, ++i)
            if (LowerB(at(i)) != (uint8_t)*word) return false;
        return true;
    };
    // Labels between #DefineFunction or #DefineSubroutine and the matching #EndFunction or
    // #EndSubroutine are not seen from outside.
    bool inDefinition = false;
    uint32_t pos = 0;
    // The scan always starts at position 0, so the first matching label in the script wins.
    while (pos < len) {
        uint32_t i = pos;
        while (at(i) == ' ' || at(i) == '\t') ++i;
        uint32_t lineStart = i;
        uint8_t b = at(i);
        if (b == '#') {
            if (startsWith(i, "#definefunction") || startsWith(i, "#definesubroutine")) inDefinition = true;
            else if (startsWith(i, "#endfunction") || startsWith(i, "#endsubroutine")) inDefinition = false;
        } else if (b == ':' && !inDefinition) {
            uint32_t k = 0;
            while (k < n && LowerB(at(i + 1 + k)) == (uint8_t)want[k]) ++k;
            uint8_t after = at(i + 1 + k);
            // The name must end at a blank, a comment or the end of the line: for wanted "loop",
            // ":Loop2" stops with '2' after it and is rejected.
            if (k == n && (after == ' ' || after == '\t' || after == '\n' || after == 0 || after == ';')) {
                // readPos is the label line's first non-blank character, so the label line itself
                // is read next.
                c->readPos = lineStart;
                return true;
            }
        }
        while (i < len && at(i) != '\n' && at(i) != 0) ++i;
        pos = i + 1;
    }
    SetError(c, msg::GotoLabelNotFound);
    return false;
}

bool PushFrame(Context *c, uint16_t kind, uint8_t state, uint32_t resume) { return Push(c, kind, state, resume); }
void CutFrames(Context *c, uint16_t depth) { CutTo(c, depth); }

bool PushGosubFrame(Context *c, uint32_t resume) {
    // heldIf is used as it stands and cleared once the frame is pushed.
    uint16_t kind = c->heldIf == 0 ? kFrameGosubFalse : c->heldIf == 1 ? kFrameGosubTrue : kFrameGosubNone;
    if (!Push(c, kind, FS_RUNNING, resume)) return false;
    c->heldIf = -1;
    return true;
}

void PopFrame(Context *c) {
    // Does nothing when the stack is empty; a Gosub frame's saved inBreakable is restored here
    // because Pop restores it only for loop kinds.
    if (!c->structDepth) return;
    uint8_t breakable = Top(c).savedBreakable;
    bool gosub = IsGosubKind(Top(c).kind);
    Pop(c);
    if (gosub) c->inBreakable = breakable;
}

void ClearJumpCache(Context *c) {
    // Zeroing makes every entry's script null, so no entry matches until it is filled again.
    memset(c->jumpCache, 0, sizeof c->jumpCache);
    ++c->tcGeneration;  // the tokens read from those buffers go too
}

void ResetStatements(Context *c) {
    // Every slot is cleared, not just the used ones, so no frame left over from an earlier run
    // remains in the array.
    for (auto &f : c->structs) ClearFrame(f);
    c->structDepth = 0;
    c->evalDepth = 0;
    c->heldIf = -1;
    c->inBreakable = 0;
    c->stmtClass = 0;
    c->condFlag = 0;
    c->skipping = 0;
    ClearJumpCache(c);
}

}  // namespace vorel
