#pragma once

// Libraries loaded on their first call. cmake/lazy_stubs.py writes, for each such library, a stub for
// every function the application calls and a descriptor of the library; each stub jumps through a slot
// that first leads to qp_lazy_library_bind, which loads the library, fills every slot of it with the
// real function and continues into the function that was called. Only x86-64 Linux.

#include <cstdint>

extern "C" {

// One library; the generated stubs lay it out exactly so.
struct QpLazyLibrary {
    const char* loadName;         // what dlopen is given (the library's soname)
    const char* const* names;     // the function names, one per slot
    const char* const* versions;  // the symbol version each name was linked against, or null
    void** targets;               // where each stub jumps
    std::uint64_t count;
    std::uint64_t loaded;  // 1 once every slot holds its real function
};

// Loads the library (once, whatever the threads) and fills its slots. A library that cannot be
// loaded, or lacks one of the functions, is a broken installation: the process says which and aborts.
void qp_lazy_library_load(QpLazyLibrary* library);

}  // extern "C"
