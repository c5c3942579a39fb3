// The machine-level side of native calls: the thunk that pushes an argument
// list and calls an entry point, and the entry every call-back stub jumps to.
// Both are plain 32-bit x86 code; the C++ side only fills and reads the
// records declared in native.h.
#include "native.h"
#include <cstddef>

namespace vorel {

static_assert(offsetof(NativeResult, eax) == 0 && offsetof(NativeResult, edx) == 4 &&
                  offsetof(NativeResult, st0) == 8 && offsetof(NativeResult, oldSp) == 16 &&
                  offsetof(NativeResult, newSp) == 20 && sizeof(NativeResult) == 24,
              "the thunks address these fields by offset");
static_assert(offsetof(CallbackRecord, stub) == 0 && offsetof(CallbackRecord, udf) == 4 &&
                  offsetof(CallbackRecord, c) == 8 && offsetof(CallbackRecord, paramCount) == 12 &&
                  offsetof(CallbackRecord, types) == 16 && offsetof(CallbackRecord, ret) == 32 &&
                  offsetof(CallbackRecord, argBytes) == 36 && offsetof(CallbackRecord, busy) == 40,
              "the call-back record keeps its published offsets");

}  // namespace vorel

// vorel_native_call(fn, words, count, flags, out)
//   The callee may remove any number of bytes (stdcall, cdecl or a wrong
//   declaration): the stack pointer is restored from EBP afterwards, and
//   the values before and after the call are reported for the check.
//
// vorel_callback_entry: EDX holds the call-back record. The dispatcher fills
//   a result record on this frame; its oldSp field then holds the bytes to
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
    testl $1, 20(%ebp)
    jz 3f
    fstpl 8(%ecx)
3:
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
    subl $24, %esp
    leal -24(%ebp), %eax
    pushl %eax
    leal 8(%ebp), %eax
    pushl %eax
    pushl %edx
    call _vorel_callback_dispatch
    addl $12, %esp
    cmpl $0, -4(%ebp)
    je 4f
    fldl -16(%ebp)
4:
    movl -24(%ebp), %eax
    movl -8(%ebp), %ecx
    movl %ebp, %esp
    popl %ebp
    popl %edx
    addl %ecx, %esp
    jmp *%edx
)");
