/*
 * Builds and resolves variable pointers, strings naming a variable together with the frame
 * (variable table) it lives in, and runs the functions whose arguments are variable names. A
 * pointer records the frame's handle, bind counter and bind tick, so ParsePointer rejects it once
 * that frame has been bound anew. Each access through a pointer saves c->curFrame, enters the
 * target frame with EnterFrame, works there and enters the saved frame again. CallNameFunction
 * reads its own "(" and ")" around the argument tokens.
 */
#include "pointers.h"
#include "com.h"
#include "arrays.h"
#include "chars.h"
#include "errors.h"
#include "expression.h"
#include "heap.h"
#include "keyword_table.h"
#include "msgids.h"
#include "tokenizer.h"
#include "values.h"
#include "variables.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorel {

static const char kPtrPrefix[] = "#VAR$PTR#";

// Layout: the prefix, the frame as 4 hex digits, then handle, bind counter and bind tick as 8
// each, then the name. Frame 2, handle 0x1A2B, counter 5, tick 0x100 and name x give #VAR$PTR#0002
// 00001A2B 00000005 00000100 x without the spaces, 38 characters.
std::string MakePointer(Context *c, uint16_t frame, const char *name) {
    const VarFrame &f = c->frames[frame];
    char buf[96];
    snprintf(buf, sizeof buf, "%s%04X%08lX%08lX%08lX%s", kPtrPrefix, (unsigned)frame,
             (unsigned long)(uintptr_t)f.handle, (unsigned long)f.bindCounter, (unsigned long)f.bindTick, name);
    return buf;
}

// Copies a name of at most kNameMax bytes in the engine's lower case.
static void CopyLower(char *dst, const char *src, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = (char)LowerB((uint8_t)src[i]);
    dst[n] = 0;
}

// Reads exactly n hex digits of either case; any other character, the terminator included, fails.
static bool HexField(const char *p, int n, uint32_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        char ch = p[i];
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + (uint32_t)d;
    }
    *out = v;
    return true;
}

bool ParsePointer(Context *c, const char *text, PointerTarget &t) {
    size_t len = strlen(text);
    // The fixed part is 37 characters, so 38 allows a one-character name and 67 at most 30. A bad
    // shape is NotVariablePointer, while a bad field or stale frame below is
    // InvalidVariablePointer.
    if (len < 38 || len > 67 || strncmp(text, kPtrPrefix, 9) != 0) { SetError(c, msg::NotVariablePointer); return false; }
    uint32_t frame, handle, counter, tick;
    if (!HexField(text + 9, 4, &frame) || !HexField(text + 13, 8, &handle) || !HexField(text + 21, 8, &counter) ||
        !HexField(text + 29, 8, &tick)) {
        SetError(c, msg::InvalidVariablePointer);
        return false;
    }
    if (frame >= (uint32_t)kVarFrames) { SetError(c, msg::InvalidVariablePointer); return false; }
    const VarFrame &f = c->frames[frame];
    // A frame without a handle, or whose handle, bind counter or tick differ from those recorded,
    // has been bound anew since the pointer was made. The handle is compared as 32 bits.
    if (!f.handle || (uint32_t)(uintptr_t)f.handle != handle || f.bindCounter != counter || f.bindTick != tick) {
        SetError(c, msg::InvalidVariablePointer);
        return false;
    }
    const char *name = text + 37;
    size_t n = strlen(name);
    // A name longer than kNameMax is a shape error; an accepted name is stored lower-cased.
    if (n > kNameMax) { SetError(c, msg::NotVariablePointer); return false; }
    CopyLower(t.name, name, n);
    t.frame = (uint16_t)frame;
    return true;
}

bool EnterFrame(Context *c, uint16_t frame, unsigned failCode) {
    if (frame >= kVarFrames || !c->frames[frame].vars) { SetError(c, failCode); return false; }
    c->curFrame = frame;
    return true;
}

bool ReadViaPointer(Context *c, const char *text, VorelValue &out) {
    PointerTarget t;
    if (!ParsePointer(c, text, t)) return false;
    // The caller's frame is entered again whether or not the read worked, and a failure there
    // overrides the read's result.
    uint16_t back = c->curFrame;
    if (!EnterFrame(c, t.frame, msg::PointerAccessFailed)) return false;
    uint16_t s = LookupVar(c, t.name);
    bool ok = false;
    if (s == kNoSlot || !IsDefined(Vars(c)[s].v.kind)) SetError(c, msg::PointerUninitialized);
    else ok = ReadVar(c, s, out);
    if (!EnterFrame(c, back, msg::VariableTableAccess)) return false;
    return ok;
}

bool WriteViaPointer(Context *c, const char *text, const VorelValue &v) {
    PointerTarget t;
    if (!ParsePointer(c, text, t)) return false;
    uint16_t back = c->curFrame;
    if (!EnterFrame(c, t.frame, msg::PointerAccessFailed)) return false;
    uint16_t s = CreateVar(c, t.name, false);
    bool ok = s != kNoSlot && AssignVar(c, s, v);
    if (!EnterFrame(c, back, msg::VariableTableAccess)) return false;
    return ok;
}

namespace {

bool Expect(Context *c, int id, unsigned code) {
    GetToken(c);
    if (Failed(c)) return false;
    if (c->tokClass != TC_KEYWORD || c->tokId != id) { SetError(c, code); return false; }
    return true;
}

void SetPointerResult(Context *c, VorelValue &out, uint16_t frame, const char *name) {
    std::string p = MakePointer(c, frame, name);
    ValueSetString(c, out, p.data(), p.size());
}

// Scans the next argument as a variable name, following a leading "*" to
// the variable it points to. On success the target frame and name are set.
// Returns false with no error when the argument is not a name.
bool ScanName(Context *c, bool create, PointerTarget &t) {
    c->scratchLookup = create ? 0 : 1;
    GetToken(c);
    if (Failed(c)) return false;
    // With *var, the variable must hold a string, which is parsed as a pointer and supplies both
    // frame and name. A non-string sets NotVariablePointer, while a non-name after * returns false
    // with no error of its own.
    if (TokenIs(c, kw::op_star)) {
        GetToken(c);
        if (Failed(c) || c->tokClass != TC_VARIABLE) return false;
        uint16_t s = LookupVar(c, c->tokText);
        if (s == kNoSlot || !(Vars(c)[s].v.kind & VK_STRING)) { SetError(c, msg::NotVariablePointer); return false; }
        return ParsePointer(c, HeapStr(c, Vars(c)[s].v.str), t);
    }
    if (c->tokClass != TC_VARIABLE) return false;
    // A plain name targets the current frame, cut to fit the target's name array.
    t.frame = c->curFrame;
    strncpy(t.name, c->tokText, sizeof t.name - 1);
    t.name[sizeof t.name - 1] = 0;
    return true;
}

// Looks the target up in its own frame; returns its slot (or kNoSlot) and
// leaves the current frame unchanged.
uint16_t TargetSlot(Context *c, const PointerTarget &t, uint32_t *kind, uint8_t *flags, uint32_t *handle = nullptr) {
    // If the target frame cannot be entered, this returns kNoSlot with the error set, so callers
    // test Failed rather than the slot alone.
    uint16_t back = c->curFrame;
    if (!EnterFrame(c, t.frame, msg::PointerAccessFailed)) return kNoSlot;
    uint16_t s = LookupVar(c, t.name);
    if (s != kNoSlot) {
        if (kind) *kind = Vars(c)[s].v.kind;
        // The flag byte is kept at index 31 of the record's name field, where the ptrglobaldefine
        // case sets the global bit.
        if (flags) *flags = (uint8_t)Vars(c)[s].name[31];
        if (handle) *handle = Vars(c)[s].v.str;
    }
    EnterFrame(c, back, msg::VariableTableAccess);
    return s;
}

}  // namespace

void CallNameFunction(Context *c, int id, VorelValue &out) {
    // This 0 is the result of any case that returns before setting its own.
    ValueSetInt(c, out, 0);
    if (!Expect(c, kw::op_lparen, msg::OpenParenMissing)) return;
    PointerTarget t{};
    switch (id) {
    case kw::vartype:
    case kw::isdefined:
    case kw::objecttypeget: {
        bool isName = ScanName(c, false, t);
        if (Failed(c)) return;
        uint32_t kind = 0, handle = 0;
        unsigned elementVt = 0;
        bool element = false;
        // A non-name argument is no error here: it leads to -1 for vartype and isdefined and to ""
        // for objecttypeget.
        uint16_t s = isName ? TargetSlot(c, t, &kind, nullptr, &handle) : kNoSlot;
        if (Failed(c)) return;
        // For an array, a following [ selects one element. A reference to the array is held across
        // SubscriptIndex and released on every path after it. An index past the count or a failed
        // lock leaves kind 0, so vartype reports 0. Any other token is put back.
        if (s != kNoSlot && (kind & VK_ARRAY) && id != kw::isdefined) {
            // An array followed by a subscript names one of its elements.
            GetToken(c);
            if (Failed(c)) return;
            if (TokenIs(c, kw::op_lbracket)) {
                ArrayAddRef(handle);
                uint32_t index = 0;
                bool ok = SubscriptIndex(c, handle, &index);
                kind = 0;
                if (ok) {
                    if (ArrayHeader *a = ArrayLock(handle)) {
                        if (index < a->count) {
                            kind = ArrayElements(a)[index].kind;
                            elementVt = ArrayElements(a)[index].var.vt;
                            element = true;
                        }
                        ArrayUnlock(handle);
                    }
                }
                ArrayRelease(c, handle);
                if (!ok) return;
            } else {
                Putback(c);
            }
        }
        if (id == kw::objecttypeget) {
            // The type of the variant a variable holds, "" for other values.
            char name[64] = "";
            if (element && (kind & VK_OBJECT)) {
                VariantTypeName(elementVt, name, sizeof name);
            } else if (s != kNoSlot && (kind & VK_OBJECT)) {
                uint16_t back = c->curFrame;
                // The variant is read in the variable's own frame, which is entered only when it
                // is not the current one.
                if (t.frame == back || EnterFrame(c, t.frame, msg::PointerAccessFailed)) {
                    VariantTypeName(Vars(c)[s].v.var.vt, name, sizeof name);
                    if (t.frame != back) EnterFrame(c, back, msg::VariableTableAccess);
                }
            }
            ValueSetString(c, out, name, strlen(name));
        } else if (!isName) {
            ValueSetInt(c, out, -1);
            // Skip the rest of a non-name argument.
            while (!Failed(c) && c->tokClass != TC_NONE && !(TokenIs(c, kw::op_rparen)))
                GetToken(c);
            // Putback leaves the closing parenthesis, or the end of text, for the Expect at the
            // end.
            Putback(c);
        } else if (id == kw::vartype) {
            // The low 16 bits of kind are the type; a missing or undefined variable reads 0.
            ValueSetInt(c, out, s == kNoSlot || !IsDefined(kind) ? 0 : (int32_t)(kind & 0xFFFF));
        } else {
            ValueSetInt(c, out, s != kNoSlot && IsDefined(kind) ? 1 : 0);
        }
        break;
    }
    case kw::drop:
        // Comma-separated names are dropped one by one, each in its own target frame. A missing
        // variable is skipped silently, while a non-name stops with DropNotVariable.
        for (;;) {
            if (!ScanName(c, false, t)) {
                if (!Failed(c)) SetError(c, msg::DropNotVariable);
                return;
            }
            uint16_t back = c->curFrame;
            if (!EnterFrame(c, t.frame, msg::PointerAccessFailed)) return;
            uint16_t s = LookupVar(c, t.name);
            if (s != kNoSlot) DropSlot(c, s);
            EnterFrame(c, back, msg::VariableTableAccess);
            GetToken(c);
            if (Failed(c)) return;
            if (TokenIs(c, kw::op_comma)) continue;
            Putback(c);
            break;
        }
        break;
    case kw::q_makepointer:
        c->addrPending = 0;
        if (!ScanName(c, true, t)) {
            if (!Failed(c)) SetError(c, msg::MakePointerNotVariable);
            return;
        }
        // Only a target in the current frame is touched. The pointer is made whether or not the
        // variable exists.
        if (t.frame == c->curFrame) {
            uint16_t s = LookupVar(c, t.name);
            if (s != kNoSlot && (Vars(c)[s].v.kind & VK_UNDEF)) Vars(c)[s].v.kind = VK_INT;  // reads -1, as after "&"
        }
        SetPointerResult(c, out, t.frame, t.name);
        break;
    case kw::ptrglobaldefine: {
        if (c->curFrame != 0) {
            SetError(c, msg::PointerError);
            AddExtraInfoId(c, msg::InfoPtrGlobalDefineMain);
            return;
        }
        if (!ScanName(c, true, t)) {
            if (!Failed(c)) SetError(c, msg::PointerError), AddExtraInfoId(c, msg::InfoNotVariableName);
            return;
        }
        uint16_t s = LookupVar(c, t.name);
        if (s == kNoSlot) return;
        VorelVarRecord &r = Vars(c)[s];
        if (r.v.kind & VK_UNDEF) r.v.kind = VK_INT;  // reads -1, as after "&"
        // The global bit set here is what the ptrglobal case requires and ptrglobaltest checks.
        r.name[31] = (char)(r.name[31] | VOREL_VARFLAG_GLOBAL);
        SetPointerResult(c, out, 0, t.name);
        break;
    }
    case kw::ptrglobal:
    case kw::ptrglobaltest: {
        // The argument is a string holding the name of a frame-0 variable, not a bare name.
        GetStringToken(c);
        if (Failed(c)) return;
        if (c->tokClass != TC_STRING) { SetError(c, msg::PointerError); AddExtraInfoId(c, msg::InfoNotVariableName); return; }
        t.frame = 0;
        size_t n = strlen(c->tokText);
        if (n > kNameMax) { SetError(c, msg::PointerError); AddExtraInfoId(c, msg::InfoCannotCreatePointer); return; }
        CopyLower(t.name, c->tokText, n);
        uint32_t kind = 0;
        uint8_t flags = 0;
        uint16_t s = TargetSlot(c, t, &kind, &flags);
        if (Failed(c)) return;
        // A missing variable is an error for ptrglobaltest as well; only an existing one is tested
        // for being defined and global.
        if (s == kNoSlot) { SetError(c, msg::PointerError); AddExtraInfoId(c, msg::InfoCannotCreatePointer); return; }
        bool global = (flags & VOREL_VARFLAG_GLOBAL) != 0;
        if (id == kw::ptrglobaltest) {
            ValueSetInt(c, out, IsDefined(kind) && global ? 1 : 0);
            break;
        }
        if (!IsDefined(kind)) { SetError(c, msg::PointerError); AddExtraInfoId(c, msg::InfoVariableNotFound); return; }
        if (!global) { SetError(c, msg::PointerError); AddExtraInfoId(c, msg::InfoNotGlobal); return; }
        SetPointerResult(c, out, 0, t.name);
        break;
    }
    case kw::ptrpersistent: {
        c->scratchLookup = 1;
        GetToken(c);
        // Inside a routine, an overlong name gets its own extra information; in frame 0 the
        // tokenizer's error stands.
        if (c->error == msg::VarNameTooLong && c->curFrame > 0) {
            SetError(c, msg::PointerError);
            AddExtraInfoId(c, msg::InfoPersistentNameTooLong);
            return;
        }
        if (Failed(c)) return;
        if (c->tokClass != TC_VARIABLE) { SetError(c, msg::PointerError); AddExtraInfoId(c, msg::InfoNotVariableName); return; }
        strncpy(t.name, c->tokText, kNameMax);
        t.name[kNameMax] = 0;
        GetToken(c);
        if (Failed(c)) return;
        if (c->tokClass != TC_KEYWORD || c->tokId != kw::op_comma) { SetError(c, msg::WrongArgumentCount); return; }
        VorelValue v;
        ValueClear(v);
        // The value is evaluated in the caller's frame, before frame 0 is entered, and released on
        // every path below.
        EvaluateExpression(c, v);
        if (Failed(c)) { ValueRelease(c, v); return; }
        uint16_t back = c->curFrame;
        if (!EnterFrame(c, 0, msg::PointerAccessFailed)) { ValueRelease(c, v); return; }
        uint16_t s = CreateVar(c, t.name, false);
        // The assignment happens only while the frame-0 variable is undefined, so once defined it
        // keeps its value and later calls just return the pointer.
        if (s != kNoSlot && !IsDefined(Vars(c)[s].v.kind)) AssignVar(c, s, v);
        EnterFrame(c, back, msg::VariableTableAccess);
        ValueRelease(c, v);
        if (Failed(c)) return;
        SetPointerResult(c, out, 0, t.name);
        break;
    }
    default:
        SetError(c, msg::FunctionNotDefined);
        return;
    }
    if (Failed(c)) return;
    // Each case ends at the closing parenthesis; any other token there, such as a further
    // argument, gives WrongArgumentCount.
    Expect(c, kw::op_rparen, msg::WrongArgumentCount);
}

}  // namespace vorel
