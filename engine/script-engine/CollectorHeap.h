#pragma once
// What the collector itself says of its heap, and its own concurrent full
// collection on request. JavaScriptCore's C API has neither: its statistics
// walk every cell (300 ms for 180 MB), and JSGarbageCollect only hints a
// timer. Debian's library exports the heap's own members (capacity, extra
// memory, size, collectAsync; looked up at start, JscExports.h), which need
// the heap's place inside the VM that JSContextGetGroup answers. At every
// engine start a probe learns that place: among the first words of the VM,
// the one where the heap's extra-memory count moves by exactly what
// JSReportExtraMemoryCost reported, twice, and whose capacity reads whole
// blocks (both are plain loads, so reading at a wrong place reads the VM's
// own memory and no more). When no single place agrees, or the members are
// not exported, every answer here is "unknown" and the frame loop decides
// without a reading (CollectorTimers.cpp). ENGINE_COLLECTOR_HEAP_PROBE=off
// in the environment (read at every start) makes the probe find no place.
// Main thread only (the engine's).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace se::detail {

// Learns where ctx's heap is; false (one line on standard error) when the
// probe found no single place.
bool probeCollectorHeap(JSContextRef ctx);
// Forgets the heap (its context is released).
void forgetCollectorHeap();
bool collectorHeapKnown();

// One reading of the heap, both without the typed-array storage and
// reported native memory the collector also counts. SIZE_MAX when unknown.
struct HeapReading {
    // The cells the last collection marked (live, and dead old objects a
    // quick collection keeps marked): what a full collection must mark. A
    // walk of the blocks' mark counts: 1.5-3 ms for 60 MB, 12-24 ms for
    // 400 MB on a loaded machine. While a full collection marks, the blocks
    // it has not reached count as empty, so this reads low then.
    size_t cells = SIZE_MAX;
    // The blocks of cells the heap holds (plain loads): never below the
    // cells, also while a collection runs.
    size_t blocks = SIZE_MAX;
};
HeapReading readCollectorHeap();

// Asks for the collector's concurrent full collection, as its own timer
// does; false when unknown.
bool requestConcurrentFullCollection();

} // namespace se::detail
