#include "lazy_load/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Loads are rare, so one lock serves every library.
std::mutex& lazyLibraryLock() {
    static std::mutex lock;
    return lock;
}

[[noreturn]] void lazyLibraryBroken(const QpLazyLibrary& library, const char* what, const char* detail) {
    std::fprintf(stderr,
                 "Quillet Pro: the library %s %s (%s). The installation is broken: install the application "
                 "and its libraries again.\n",
                 library.loadName, what, detail ? detail : "no detail");
    std::fflush(stderr);
    std::abort();
}

}  // namespace

extern "C" void qp_lazy_library_load(QpLazyLibrary* library) {
    if (__atomic_load_n(&library->loaded, __ATOMIC_ACQUIRE) != 0) {
        return;
    }
    const std::lock_guard<std::mutex> guard(lazyLibraryLock());
    if (__atomic_load_n(&library->loaded, __ATOMIC_ACQUIRE) != 0) {
        return;
    }
    void* handle = dlopen(library->loadName, RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        lazyLibraryBroken(*library, "cannot be loaded", dlerror());
    }
    for (std::uint64_t i = 0; i < library->count; ++i) {
        const char* version = library->versions[i];
        void* function =
            version != nullptr ? dlvsym(handle, library->names[i], version) : dlsym(handle, library->names[i]);
        if (function == nullptr) {
            lazyLibraryBroken(*library, "lacks a function the application calls", library->names[i]);
        }
        __atomic_store_n(&library->targets[i], function, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&library->loaded, 1, __ATOMIC_RELEASE);
}

// Every stub's first call lands here with the slot it jumped through in r11 and its library in r10.
// The argument registers (integer and vector, and al, which holds the vector count of a variadic
// call) are kept across the load; then the call continues through the slot, now the real function,
// with the caller's return address still on top of the stack.
asm(R"(
  .text
  .globl qp_lazy_library_bind
  .hidden qp_lazy_library_bind
  .type qp_lazy_library_bind,@function
  .p2align 4
qp_lazy_library_bind:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  pushq %r11
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  subq $128, %rsp
  movdqa %xmm0, 0(%rsp)
  movdqa %xmm1, 16(%rsp)
  movdqa %xmm2, 32(%rsp)
  movdqa %xmm3, 48(%rsp)
  movdqa %xmm4, 64(%rsp)
  movdqa %xmm5, 80(%rsp)
  movdqa %xmm6, 96(%rsp)
  movdqa %xmm7, 112(%rsp)
  movq %r10, %rdi
  call qp_lazy_library_load@PLT
  movdqa 0(%rsp), %xmm0
  movdqa 16(%rsp), %xmm1
  movdqa 32(%rsp), %xmm2
  movdqa 48(%rsp), %xmm3
  movdqa 64(%rsp), %xmm4
  movdqa 80(%rsp), %xmm5
  movdqa 96(%rsp), %xmm6
  movdqa 112(%rsp), %xmm7
  addq $128, %rsp
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  popq %r11
  movq (%r11), %r11
  popq %rbp
  .cfi_def_cfa %rsp, 8
  jmp *%r11
  .cfi_endproc
  .size qp_lazy_library_bind,.-qp_lazy_library_bind
)");
