// What the extender calls (extenders.cpp) and the engine services
// (services.cpp) share: the family's state in the context, the call in
// progress, and the conversions between engine values and the 40-byte
// value record of the interface.
#pragma once
#include "kit.h"
#include "extender.h"
#include <oleauto.h>

namespace vorel::ext {

struct Slot {
    HMODULE module;    // nullptr: the slot is free
    int32_t kind;      // 1..5, or 100005 for the Unicode kind
    DWORD instance;    // the extender's private word
    FARPROC entry;     // its entry point, looked up once at the load
};

// Arrays that DllArrayServices created and that no variable or result has
// taken yet: the creator's record holds them. A variable or result that
// takes one adopts its reference; any other array is shared (one more
// reference), so that no block ever has two owners of one reference.
constexpr int kLooseMax = 64;

struct State {
    Slot slots[kMaxExtenders];
    uint32_t count;
    VorelKeyword table[kExtFunctionMax];
    uint32_t used;
    uint8_t disabled[(kKeywordCount + 7) / 8];  // built-ins disabled by DLLServices 24
    uint8_t anyDisabled;
    char lastError[257];      // the last extender error text
    HANDLE windowStation;     // registered by the host (DLLServices 32)
    long windowStationAux;
    HWINSTA savedStation;     // the process's station when it was registered
    int32_t tokenOwner;       // DLLServices 51
    uint8_t tokenClaimed;
    uint32_t loose[kLooseMax];
    uint32_t looseCount;
    DWORD hostInstance;       // instance word of the host's keywords
    struct ActiveCall *active;  // the call in progress, innermost first
};

State &Ext(Context *c);

// One call into an extender (or the host) in progress in a context: the
// answer call-backs accept only the services record it built.
struct ActiveCall {
    Context *c;
    VorelExtServices *svc;
    VorelValue *result;
    ActiveCall *prev;
    bool answered;
};
// The call in progress whose services record is `svc`, or nullptr.
ActiveCall *Active(const VorelExtServices *svc);

void BuildServices(Context *c, VorelExtServices &s, VorelValue *result);

// Stores `text` (at most `max` bytes of it) as the extended error text of
// the current error, clamped to its block and terminated.
void StoreErrorText(Context *c, const char *text, size_t max = 2050);

bool InHeap(const Context *c, const void *p);

// Loose arrays (see above).
bool AddLoose(Context *c, uint32_t handle);
bool TakeLoose(Context *c, uint32_t handle);
// A value takes array `handle`: adopts a loose reference or adds one;
// false when the handle is no array block.
bool TakeArray(Context *c, uint32_t handle);

// A plain engine value from a COM variant (integers, floating-point
// numbers, strings; anything else through its string form).
bool VariantToValue(Context *c, const VARIANT &src, VorelValue &out);

// Fills `e` from a stored value (a variable or an element) for the get
// requests: form 1 ANSI, 4 UTF-16, 5 as held. A missing string form is
// added to the stored value, so the address stays valid until it changes.
// Returns 0, or the status 8 (variant) / 11 (string memory).
int StoredToExt(Context *c, VorelStoredValue &sv, VorelExtValue &e, unsigned form);

// Checks a value record given to a set request before anything changes:
// 0, 10 (unsupported type) or 16 (a string inside the engine's memory).
int CheckSetValue(const Context *c, const VorelExtValue &e);
// Converts a checked record into an engine value: 0, 10 or 11.
int ExtToValue(Context *c, const VorelExtValue &e, VorelValue &out);

}  // namespace vorel::ext
