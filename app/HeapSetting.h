#pragma once
// game-runtime's heap setting, made at the start of main before any other
// thread exists; soak-run plays bundles with it, and engine-bench and
// binding-frame-bench measure with it (bench/BenchMain.cpp).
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
//
// The cost: every thread allocates from that one arena, under its one lock.
// An allocation or a free that the thread's own small cache (blocks up to
// about 1 KiB, a few of each size) cannot serve waits while another thread
// holds the lock. A program whose threads each keep replacing blocks of
// 16 B-16 KiB, with these thresholds, took 1.2 times as long with 2 threads
// and 1.4 times with 4 or 6 as with an arena per thread (medians of five
// alternated runs, at a load of about 30 on 8 CPUs, where fewer of the
// threads run at once than on a quiet machine). What reaches game-runtime
// depends on how often its threads allocate at the same time; the network
// pairs, which allocate on the network thread and the engine thread at
// once, measured with it: bench/README.md, "The network pairs on
// game-runtime's heap". Freed memory serves every thread again instead of
// staying in the arena of the thread that freed it.

#include <malloc.h>

namespace app {

// Every thread allocates from the main arena, which keeps up to 256 MiB of
// freed memory at its top and serves blocks up to 32 MiB itself.
inline void allocateFromOneArenaKeepingFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);
}

} // namespace app
