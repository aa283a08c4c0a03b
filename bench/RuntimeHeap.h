#pragma once
// game-runtime's trim threshold (app/HeapSetting.h), for the network
// pairs: without it glibc gives the top of a thread's heap back after each
// transfer and faults it in again, with a TLB shoot-down on every CPU, but
// only when no earlier suite of the run happened to set a threshold, so the
// figure depended on the filter. game-runtime also keeps blocks up to 32 MiB
// out of mmap; this leaves the mmap threshold as it is, so runs of a filter
// compare with the earlier ones (a full run has it at 32 MiB already, from
// the codec pairs' CodecPairs.h).
//
// Threads: call from the benchmark's thread; sets it once per process.

#include <malloc.h>

namespace bench {

inline void runtimeHeap() {
    static const bool set = [] { return mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) != 0; }();
    (void)set;
}

} // namespace bench
