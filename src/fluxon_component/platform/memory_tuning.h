// Allocator settings for a process that works on page-sized pictures.
#pragma once

namespace qp::MemoryTuning {

// Keeps buffers of up to 32 MiB (an A4 page at 300 dpi is 8.7 MB a byte per dot, 35 MB as reals) in the
// allocator between uses. By default glibc maps such a buffer on its own and unmaps it when freed, so every
// call to a dithering or printing routine has the kernel hand out and zero fresh pages again; with the
// mapping threshold at its largest and the heap trimmed only above 256 MiB, the memory is reused. Buffers
// larger than 32 MiB are still mapped on their own (glibc allows no higher threshold). Call once at start-up,
// before other threads exist. Returns false where the allocator refused a setting (or is not glibc's).
bool keepLargeBuffers();

// Hands the allocator's free memory back to the system: the free top of each heap and the free pages within
// them. With the trim threshold above, memory a start-up used for a moment (decoded pictures, drawn shadows,
// parsed files) otherwise stays with the process for good. Returns whether any memory was handed back.
bool releaseFreeMemory();

}  // namespace qp::MemoryTuning
