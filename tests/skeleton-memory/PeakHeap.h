#pragma once
// The heap's bytes in use and their peak, for tests that bound what a call
// allocates. Counted for every thread (atomics). The plain build replaces
// malloc and its kin in this executable, forwarding to the C library; the
// AddressSanitizer build, whose runtime owns malloc, counts through its
// allocator's hooks.

#include <cstddef>

namespace peakheap {

// Bytes allocated and not yet freed.
long inUse();
// Starts a new peak at the bytes in use now.
void resetPeak();
// The most bytes in use since the last resetPeak.
long peak();

} // namespace peakheap
