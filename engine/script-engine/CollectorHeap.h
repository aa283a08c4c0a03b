#pragma once
// What the collector itself says of its heap, and its own concurrent full
// collection on request. JavaScriptCore's C API has neither: its statistics
// walk every cell (300 ms for 180 MB), and JSGarbageCollect only hints a
// timer that stays off after a start-up. Debian's library exports the
// heap's own members (capacity, extra memory, size, collectAsync), which
// need the heap's place inside the VM that JSContextGetGroup answers. At
// every engine start a probe learns that place: among the first words of
// the VM, the one where the heap's extra-memory count moves by exactly what
// JSReportExtraMemoryCost reported, twice, and whose capacity reads whole
// blocks (both are plain loads, so reading at a wrong place reads the VM's
// own memory and no more). When no single place agrees, every answer here
// is "unknown" and the frame loop decides on the time its own collections
// took (CollectorTimers.cpp).
// Main thread only (the engine's).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se::detail {

// Learns where ctx's heap is; false (one line on standard error) when the
// probe found no single place.
bool probeCollectorHeap(JSContextRef ctx);
bool collectorHeapKnown();

// Bytes of the collector's own cells the last collection marked (live,
// and dead old objects a quick collection keeps marked), without the
// typed-array storage and reported native memory it also counts: what a
// full collection must mark. A walk of the blocks' mark counts: 1.5-3 ms
// for 60 MB, 12-24 ms for 400 MB on a loaded machine. SIZE_MAX when
// unknown.
size_t collectorCellBytes();

// Asks for the collector's concurrent full collection, as its own timer
// does; false when unknown.
bool requestConcurrentFullCollection();

} // namespace se::detail
