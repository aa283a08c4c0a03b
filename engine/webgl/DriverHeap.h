#pragma once
// Keeps the memory a software GL driver frees at the end of each frame in the
// process heap. Mesa's llvmpipe stores each draw's fragment state (tens of KB)
// in per-frame blocks it frees when the frame is flushed; with glibc's default
// trim threshold that heap top goes back to the kernel and the next frame
// takes page faults and TLB shootdowns across the rasterizer threads for
// every block again, which costs more than the draws themselves.
// Call once when GL starts, from any thread.

#include <cstddef>

// Freed memory at the heap top up to this size stays with the process.
inline constexpr size_t kDriverHeapKeptBytes = size_t(64) << 20;

// Returns false when the allocator refuses the setting.
bool webglKeepDriverHeap();
