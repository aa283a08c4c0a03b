#pragma once
// game-runtime's heap setting, set at the start of main before any other
// thread exists; soak-run plays bundles with it too.
//
// On Mesa's software driver a draw after a state change otherwise costs about
// 45 us instead of 2.5 us: glibc gives the top of the heap back and takes it
// again on every draw. Setting the trim threshold also fixes the mmap
// threshold at 128 KiB, so every large block (cairo's full-screen images of
// the SDK's views) would be mapped and unmapped each time: keep blocks up to
// the dynamic threshold's own ceiling in the heap, as glibc's default would.
// The script draws from the application thread (LargeStack.h), and glibc
// gives such a thread an arena of 64 MiB heaps that it unmaps the moment one
// empties, whatever the trim threshold: llvmpipe's scene blocks then land in
// fresh pages again and again, and a switching draw took 35-65 us in most
// runs. One arena, the main one, keeps them all under the trim threshold.

#include <malloc.h>

namespace app {

inline void keepHeapTop() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);
}

} // namespace app
