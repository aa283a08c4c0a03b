#pragma once
// How much the script heap grew, estimated from the process's resident
// memory: anonymous memory outside malloc's heap, which holds the script
// engine's own allocator over a floor of 10-20 MB (thread stacks, the
// driver's mappings, the libraries' written data pages; under a sanitizer
// its shadow memory too), so the growth since the engine started is the
// script heap's growth, give or take a few MB (measured in the demo, the
// scene and the test bundles). JavaScriptCore's own statistics walk the
// whole heap (300 ms for 180 MB), and /proc/self/smaps takes tens of
// milliseconds, so neither can be read between frames: this reads RssAnon
// of /proc/self/status and the residency of malloc's [heap] (mincore), well
// under a millisecond. Malloc's blocks that it maps on their own (32 MiB and
// more with game-runtime's heap setting) count here too.
// Main thread (the engine's).

#include <cstddef>
#include <cstdint>

namespace se::detail {

// Resident anonymous bytes outside malloc's heap ([heap]); SIZE_MAX when
// /proc cannot be read.
size_t residentAnonymousOutsideMalloc();

// At every engine start: what the estimate counts from.
void markScriptHeapStart();
// How much residentAnonymousOutsideMalloc grew since then (0 if it shrank);
// SIZE_MAX when unknown.
size_t scriptHeapGrowth();

} // namespace se::detail
