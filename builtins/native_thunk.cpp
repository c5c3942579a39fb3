// The machine-level side of native calls: the thunk that pushes an argument
// list and calls an entry point, and the entry every call-back stub jumps to.
// Both are plain 32-bit x86 code; the C++ side only fills and reads the
// records declared in native.h.
#include "native.h"
#include <cstddef>

namespace vorel {

static_assert(offsetof(NativeResult, eax) == 0 && offsetof(NativeResult, edx) == 4 &&
                  offsetof(NativeResult, st0) == 8 && offsetof(NativeResult, oldSp) == 16 &&
                  offsetof(NativeResult, newSp) == 20 && offsetof(NativeResult, fault) == 24 &&
                  sizeof(NativeResult) == 32,
              "the thunks address these fields by offset");
static_assert(offsetof(CallbackRecord, stub) == 0 && offsetof(CallbackRecord, udf) == 4 &&
                  offsetof(CallbackRecord, c) == 8 && offsetof(CallbackRecord, paramCount) == 12 &&
                  offsetof(CallbackRecord, types) == 16 && offsetof(CallbackRecord, ret) == 32 &&
                  offsetof(CallbackRecord, argBytes) == 36 && offsetof(CallbackRecord, busy) == 40,
              "the call-back record keeps its published offsets");

}  // namespace vorel

extern "C" void vorel_native_recover();

// The handler of the thunk's exception frame. Error exceptions (the two
// severity bits set: access violations, stack faults, foreign C++ throws)
// that reach it resume at vorel_native_recover on the thunk's own frame,
// with the exception code in EAX; anything else goes on searching.
extern "C" EXCEPTION_DISPOSITION __cdecl vorel_native_guard(EXCEPTION_RECORD *rec, void *frame, CONTEXT *ctx,
                                                            void *) {
    if (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if ((rec->ExceptionCode & 0xC0000000u) != 0xC0000000u) return ExceptionContinueSearch;
    const DWORD *f = static_cast<const DWORD *>(frame);
    ctx->Ebp = f[2];
    ctx->Esp = (DWORD)(uintptr_t)frame;
    ctx->Eip = (DWORD)(uintptr_t)&vorel_native_recover;
    ctx->Eax = rec->ExceptionCode;
    return ExceptionContinueExecution;
}

// vorel_native_call(fn, words, count, flags, out)
//   The callee may remove any number of bytes (stdcall, cdecl or a wrong
//   declaration): the stack pointer is restored from EBP afterwards, and
//   the values before and after the call are reported for the check. The
//   exception frame (previous frame, handler, EBP to resume with) lies just
//   below the saved registers, at EBP-24; vorel_native_recover is entered
//   with ESP at that frame and EBP restored by the handler.
//
// vorel_callback_entry: EDX holds the call-back record. The dispatcher fills
//   a result record on this frame (EBP-32); its oldSp field then holds the bytes to
//   remove from the caller's stack and newSp whether ST0 carries a double.
asm(R"(
    .text
    .globl _vorel_native_call
    .def _vorel_native_call; .scl 2; .type 32; .endef
_vorel_native_call:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushl $_vorel_native_guard
    pushl %fs:0
    movl %esp, %fs:0
    subl $64, %esp
    cld
    movl %esp, %edi
    xorl %eax, %eax
    movl $16, %ecx
    rep stosl
    movl %esp, %ebx
    movl 16(%ebp), %ecx
    movl 12(%ebp), %esi
    testl %ecx, %ecx
    jz 2f
1:
    pushl -4(%esi,%ecx,4)
    decl %ecx
    jnz 1b
2:
    movl 8(%ebp), %eax
    call *%eax
    movl 24(%ebp), %ecx
    movl %eax, 0(%ecx)
    movl %edx, 4(%ecx)
    movl %ebx, 16(%ecx)
    movl %esp, 20(%ecx)
    movl $0, 24(%ecx)
    testl $1, 20(%ebp)
    jz 3f
    fstpl 8(%ecx)
3:
    movl -24(%ebp), %eax
    movl %eax, %fs:0
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _vorel_native_recover
    .def _vorel_native_recover; .scl 2; .type 32; .endef
_vorel_native_recover:
    fnclex
    movl -24(%ebp), %ecx
    movl %ecx, %fs:0
    movl 24(%ebp), %ecx
    movl %eax, 24(%ecx)
    xorl %eax, %eax
    movl %eax, 0(%ecx)
    movl %eax, 4(%ecx)
    movl %eax, 16(%ecx)
    movl %eax, 20(%ecx)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _vorel_callback_entry
    .def _vorel_callback_entry; .scl 2; .type 32; .endef
_vorel_callback_entry:
    pushl %ebp
    movl %esp, %ebp
    subl $32, %esp
    leal -32(%ebp), %eax
    pushl %eax
    leal 8(%ebp), %eax
    pushl %eax
    pushl %edx
    call _vorel_callback_dispatch
    addl $12, %esp
    cmpl $0, -12(%ebp)
    je 4f
    fldl -24(%ebp)
4:
    movl -32(%ebp), %eax
    movl -16(%ebp), %ecx
    movl %ebp, %esp
    popl %ebp
    popl %edx
    addl %ecx, %esp
    jmp *%edx
)");
