#pragma once
// How big the script heap is, estimated from the process's resident memory:
// anonymous memory outside malloc's heap, which is the script engine's own
// allocator and a floor of 10-20 MB (thread stacks, the driver's mappings,
// the libraries' written data pages; measured in the demo, the scene and
// the test bundles). JavaScriptCore's own statistics walk the whole heap
// (300 ms for 180 MB), and /proc/self/smaps takes tens of milliseconds, so
// neither can be read between frames: this reads RssAnon of
// /proc/self/status and the residency of malloc's [heap] (mincore), well
// under a millisecond. Malloc's blocks that it maps on their own (32 MiB and
// more with game-runtime's heap setting) count here too.
// Any thread.

#include <cstddef>
#include <cstdint>

namespace se::detail {

// Resident anonymous bytes outside malloc's heap ([heap]); SIZE_MAX when
// /proc cannot be read.
size_t residentAnonymousOutsideMalloc();

} // namespace se::detail
