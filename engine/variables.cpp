/*
 * Finds, creates, fills, reads and drops named variables in the record array of the current frame,
 * and binds frame 0 to a table the host supplies. Slot 0 is never used. A record whose kind is
 * zero is a free slot: CreateVar reuses it before growing `used`, and DropSlot trims free slots
 * off the end. Values enter a slot either as copies (AssignVar) or by taking over a temporary's
 * blocks (AssignVarMove), and ReadVar hands back a copy tagged with its slot and frame.
 */
#include "variables.h"
#include "fastmem.h"
#include "arrays.h"
#include "chars.h"
#include "errors.h"
#include "heap.h"
#include "messages.h"
#include "msgids.h"
#include "values.h"
#include <cstring>

namespace vorel {

uint16_t LookupVar(Context *c, const char *name) {
    VarFrame &f = CurFrame(c);
    if (!f.vars) return kNoSlot;
    // Scanning from 1 skips the reserved slot 0, and the kind test keeps a freed record's leftover
    // name from matching.
    for (uint16_t s = 1; s < f.used; ++s) {
        VorelVarRecord &r = f.vars[s];
        if (r.v.kind && strcmp(r.name, name) == 0) return s;
    }
    return kNoSlot;
}

uint16_t LookupVarAnyCase(Context *c, const char *name) {
    char low[kNameMax + 2];
    const uint8_t *p = reinterpret_cast<const uint8_t *>(name);
    if (*p & 0x80) ++p;  // a scratch name carries the top bit on its first byte
    size_t n = 0;
    // At most kNameMax + 1 bytes are copied; a name still unfinished after that gives kNoSlot
    // without any lookup.
    for (; *p && n <= kNameMax; ++p) low[n++] = (char)LowerB(*p);
    if (*p) return kNoSlot;
    low[n] = 0;
    return LookupVar(c, low);
}

uint16_t CreateVar(Context *c, const char *name, bool asInt) {
    VarFrame &f = CurFrame(c);
    if (!f.vars) { SetError(c, msg::OutOfVariableMemory); return kNoSlot; }
    uint16_t freeSlot = kNoSlot;
    // One pass both finds an existing record with the name, returned untouched even when
    // undefined, and remembers a free slot to reuse (the last one seen below `used`).
    for (uint16_t s = 1; s < f.used; ++s) {
        VorelVarRecord &r = f.vars[s];
        if (!r.v.kind) { freeSlot = s; continue; }
        if (strcmp(r.name, name) == 0) return s;
    }
    uint16_t slot = freeSlot;
    if (slot == kNoSlot) {
        if (f.used >= f.capacity) { SetError(c, msg::OutOfVariableMemory); return kNoSlot; }
        slot = f.used++;
    }
    VorelVarRecord &r = f.vars[slot];
    memset(&r, 0, sizeof r);
    size_t n = strlen(name);
    // Longer names are cut; the record was zeroed above, so the bytes after the copy end the name.
    if (n > kNameMax) n = kNameMax;
    memcpy(r.name, name, n);
    // A new slot reads -1 as an integer; a variable created by "&" holds it.
    r.v.kind = asInt ? VK_INT : VK_UNDEF;
    r.v.i = -1;
    return slot;
}

uint16_t FindVar(Context *c, const char *name, bool report) {
    uint16_t s = LookupVarAnyCase(c, name);
    if (s == kNoSlot) { SetError(c, msg::UndefinedVariable); return kNoSlot; }
    // A missing name and a present but undefined one set different errors; only the second is
    // reported in detail.
    if (IsDefined(Vars(c)[s].v.kind)) return s;
    SetError(c, msg::UninitializedVariable);
    // While code is being skipped nothing is reported; otherwise the variable's name goes to the
    // settings file and into the error's extra text.
    if (report && !c->skipping) {
        WritePrivateProfileStringA("Error Reporting", "3052", Vars(c)[s].name, SettingsFilePath().c_str());
        std::string t = Message(c, msg::UninitializedVariableInfo) + "\n\n    " + Vars(c)[s].name;
        AddExtraInfo(c, t.c_str());
    }
    return kNoSlot;
}

bool AssignVar(Context *c, uint16_t slot, const VorelValue &src) {
    VorelValue copy;
    // The copy is made before anything is released, so a failed copy leaves the slot's old value
    // in place.
    if (!CopyValue(c, copy, src.v)) return false;
    VorelVarRecord &r = Vars(c)[slot];
    ReleaseStored(c, r.v);
    r.v = copy.v;
    if (!IsDefined(r.v.kind)) r.v.kind = VK_UNDEF;
    return true;
}

void AssignVarMove(Context *c, uint16_t slot, VorelValue &src) {
    if (src.v.kind & VK_LENT) {
        // A lent string still belongs to its variable: store a copy.
        AssignVar(c, slot, src);
        ValueRelease(c, src);
        return;
    }
    VorelVarRecord &r = Vars(c)[slot];
    VorelStoredValue old = r.v;
    r.v = src.v;
    // After these two steps the kind is either defined kinds without VK_UNDEF, or VK_UNDEF alone.
    r.v.kind &= ~VK_UNDEF;
    if (!IsDefined(r.v.kind)) r.v.kind = VK_UNDEF;
    // Emptying `src` keeps its later release from freeing the blocks the slot now owns.
    ValueClear(src);
    // Released after the store: the old value may be what `src` was made of.
    ReleaseStored(c, old);
}

bool ReadVar(Context *c, uint16_t slot, VorelValue &out) {
    if (!CopyValue(c, out, Vars(c)[slot].v)) return false;
    // Records which variable the temporary came from; ValueClear marks both fields 0xFFFF for
    // none.
    out.srcVar = slot;
    out.srcFrame = c->curFrame;
    return true;
}

void DropSlot(Context *c, uint16_t slot) {
    VarFrame &f = CurFrame(c);
    VorelVarRecord &r = f.vars[slot];
    ReleaseStored(c, r.v);
    memset(&r, 0, sizeof r);
    while (f.used > 1 && !f.vars[f.used - 1].v.kind) --f.used;
}

static bool SetVar(Context *c, const char *name, const VorelValue &v) {
    uint16_t s = CreateVar(c, name, false);
    return s != kNoSlot && AssignVar(c, s, v);
}

void ScopedVarName(const Context *c, const char *name, char *out, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    size_t n = 0;
    // Frame 26, for example, gets the prefix "?1a__". Only the low eight bits of the frame number
    // are written, and a buffer of five bytes or fewer gets no prefix.
    if (c->curFrame > 0 && size > 5) {
        out[0] = '?';
        out[1] = kHex[(c->curFrame >> 4) & 15];
        out[2] = kHex[c->curFrame & 15];
        out[3] = '_';
        out[4] = '_';
        n = 5;
    }
    while (*name && n + 1 < size) out[n++] = *name++;
    out[n] = 0;
}

bool SetVarInt(Context *c, const char *name, int32_t i) {
    VorelValue v;
    ValueClear(v);
    v.v.kind = VK_INT;
    v.v.i = i;
    return SetVar(c, name, v);
}

bool SetVarString(Context *c, const char *name, const char *s) {
    VorelValue v;
    ValueClear(v);
    if (!ValueSetString(c, v, s, strlen(s))) return false;
    bool ok = SetVar(c, name, v);
    // SetVar stores a copy, so the temporary's string is released whether or not it succeeded.
    ValueRelease(c, v);
    return ok;
}

void BindVariableTable(Context *c, HGLOBAL table, uint16_t capacity) {
    VarFrame &f = c->frames[0];
    f.handle = table;
    f.capacity = capacity;
    // Starting `used` at 1 leaves the new table empty with slot 0 reserved; the counter and tick
    // mark this binding.
    f.used = 1;
    f.bindCounter = ++c->bindCounter;
    f.bindTick = GetTickCount();
    c->curFrame = 0;
}

}  // namespace vorel

// No C++ exception may leave an exported entry point: the caller cannot
// unwind it. One that reaches here is a failed allocation.
extern "C" unsigned __stdcall find_var(void *context, const char *name, int report) try {
    if (!context || !name) return vorel::kNoSlot;
    return vorel::FindVar(static_cast<vorel::Context *>(context), name, report != 0);
} catch (...) {
    vorel::SetError(static_cast<vorel::Context *>(context), vorel::msg::OutOfStringMemory);
    return vorel::kNoSlot;
}
