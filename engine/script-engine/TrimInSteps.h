#pragma once
// malloc_trim gives free pages back under the arena's lock for its whole
// walk, and game-runtime keeps one arena, so every allocation on every thread
// waits for it: 140-200 ms for a fragmented heap of 1.3 GB, the frame's own
// allocations included. This gives the same pages back in steps: it takes
// the free blocks out of malloc one call at a time (the lock held for that
// call only), largest first, down to 8 KiB; gives back their whole pages
// outside the lock (the blocks are ours meanwhile); and hands them all back
// at the end, a few at a time, with a bounded sort of malloc's list of freed
// blocks between (else the next allocation anywhere sorts them all at once).
// A block that comes from the heap's top ends its size: the top's first
// keepTopBytes stay resident (the driver reuses them every frame), and what
// lies beyond is given back the same way.
//
// Reads glibc's word before a block (its size and flags) and the next
// block's, only ever for blocks it holds. Where the word does not read as
// glibc's (a probe at the first call), a sanitizer owns malloc, or a block is
// not in the main arena's heap, it falls back to malloc_trim or stops that
// size. Any thread, one call at a time.

#include <cstddef>

namespace se::detail {

struct TrimInStepsResult {
    size_t blocksTaken = 0;
    size_t bytesGivenBack = 0;
    bool usedMallocTrim = false;
};

TrimInStepsResult trimInSteps(size_t keepTopBytes);

} // namespace se::detail
