#include "fluxon_component/platform/memory_tuning.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qp::MemoryTuning {

bool keepLargeBuffers() {
#if defined(__GLIBC__)
    constexpr int kMapThreshold = 32 * 1024 * 1024;  // glibc's largest accepted value on 64-bit systems
    constexpr int kTrimThreshold = 256 * 1024 * 1024;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kMapThreshold) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    return mapped && trimmed;
#else
    return false;
#endif
}

bool releaseFreeMemory() {
#if defined(__GLIBC__)
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

}  // namespace qp::MemoryTuning
