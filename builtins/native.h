// Native library calls and call-backs: the state the DllCall family keeps in
// the context, the call-back record the machine-code stubs hand to their
// dispatcher, and the call thunk.
#pragma once
#include "kit.h"
#include <cstddef>
#include <cstdint>

namespace vorel {

constexpr int kMaxDllLoads = 10;
constexpr int kMaxCallbacks = 512;
constexpr int32_t kCallbackHandleBase = 29796;  // handle of slot n is base + n
constexpr int kMaxCallbackParams = 16;
constexpr int kMaxNativeArgs = 20;

// Argument and return type codes of DllCall.
enum NativeType : uint8_t {
    kNatWord = 0,
    kNatLong = 1,
    kNatLpstr = 2,
    kNatLpbinary = 3,
    kNatLpnull = 4,  // as a return type: "void"
    kNatDouble = 5,
    kNatLpwstr = 6,
    kNatCallback = 7,
};

// Parameter and return type codes of call-backs.
enum CallbackType : uint8_t {
    kCbWord = 0,
    kCbLong = 1,
    kCbLpstr = 2,
    kCbLpnull = 3,
    kCbDouble = 4,
    kCbLpwstr = 5,
    kCbVoid = 6,
};

// One call-back. The stub loads the record's address into EDX and jumps to
// the dispatcher, which reads the offsets below (checked in native_thunk.cpp).
struct CallbackRecord {
    uint8_t *stub;          // 0: its 12 bytes of machine code
    int32_t udf;            // 4: user-defined function id (4000 + index)
    Context *c;             // 8
    int32_t paramCount;     // 12
    uint8_t types[kMaxCallbackParams];  // 16
    uint8_t ret;            // 32
    uint8_t pad[3];
    uint32_t argBytes;      // 36: removed from the caller's stack on return
    uint32_t busy;          // 40: dispatches of this call-back running now
};

// Entry points found by name in DllLoad libraries, kept until DllFree.
constexpr int kEntryCacheSize = 16;
constexpr size_t kEntryNameMax = 63;
struct EntryCacheSlot {
    HMODULE module;
    void *fn;
    char name[kEntryNameMax + 1];
};

struct NativeState {
    HMODULE libs[kMaxDllLoads];
    int32_t libCount;
    int32_t lastError;      // the system's last error after the latest DllCall
    int32_t executing;      // call-back arguments of native calls in progress
    int32_t highWater;      // slots below it have been used
    DWORD scriptThread;     // thread the engine runs scripts on
    CallbackRecord *callbacks[kMaxCallbacks];
    EntryCacheSlot entries[kEntryCacheSize];
};

NativeState &Native(Context *c);

// What a native call left behind.
struct NativeResult {
    uint32_t eax;     // 0
    uint32_t edx;     // 4
    double st0;       // 8: only with kThunkReadsFloat
    uint32_t oldSp;   // 16: stack pointer before the arguments were pushed
    uint32_t newSp;   // 20: stack pointer right after the call
    uint32_t fault;   // 24: code of an exception the call ended with, else 0
    uint32_t pad;
};

constexpr uint32_t kThunkReadsFloat = 1;

// Pushes words[count-1] .. words[0] (so words[0] is the first argument),
// calls `fn` and restores the stack pointer it had, whatever the callee
// removed. Below the arguments lie 64 zero bytes, so a callee that reads
// or removes more arguments than it was given finds zeros, not the engine.
// The call runs inside an exception frame: an error exception nothing
// below handled ends the call with its code in `fault`.
extern "C" void vorel_native_call(void *fn, const uint32_t *words, uint32_t count, uint32_t flags,
                                  NativeResult *out);

// The address every stub jumps to.
extern "C" void vorel_callback_entry();

// Runs a call-back (called by vorel_callback_entry with the record and
// the address of the native caller's first argument); the answer goes to
// `out` (an integer, or a double when the record returns one).
extern "C" void vorel_callback_dispatch(CallbackRecord *rec, const uint8_t *args, NativeResult *out);

// The live call-back of a handle, nullptr when none.
CallbackRecord *CallbackOf(Context *c, int32_t handle);
// Frees every call-back; returns how many there were.
int FreeAllCallbacks(Context *c);

}  // namespace vorel
