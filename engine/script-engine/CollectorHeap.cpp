#include "engine/script-engine/CollectorHeap.h"

#include "engine/script-engine/JscExports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace se::detail {

namespace {

JSC::VM* s_vm = nullptr;
JSC::Heap* s_heap = nullptr;

// The heap lies near the start of the VM (0xc0 in Debian's 2.50); the
// probe looks at every word of the first 2 KiB, all inside the VM object
// (extraMemorySize and capacity are plain loads there).
constexpr size_t kProbedBytes = 2048;
// Above the 256 bytes the report ignores, and unlike any other count.
constexpr size_t kFirstReport = 12288;
constexpr size_t kSecondReport = 20480;
constexpr size_t kBlockBytes = 16384;
constexpr size_t kMostStartBlockBytes = size_t(1) << 30;

JSC::Heap* heapAt(JSC::VM* vm, size_t offset) {
    return reinterpret_cast<JSC::Heap*>(reinterpret_cast<uintptr_t>(vm) + offset);
}

bool probeTurnedOff() {
    const char* setting = getenv("ENGINE_COLLECTOR_HEAP_PROBE");
    return setting && strcmp(setting, "off") == 0;
}

} // namespace

bool probeCollectorHeap(JSContextRef ctx) {
    forgetCollectorHeap();
    const JscExports& jsc = jscExports();
    JSC::VM* vm = ctx ? reinterpret_cast<JSC::VM*>(const_cast<OpaqueJSContextGroup*>(JSContextGetGroup(ctx))) : nullptr;
    if (!vm || !jsc.heapMembers() || !jsc.reportExtraMemoryCost) return false;
    int matches = 0;
    JSC::Heap* found = nullptr;
    if (!probeTurnedOff()) {
        std::vector<size_t> before(kProbedBytes / 8), middle(kProbedBytes / 8);
        for (size_t i = 0; i < before.size(); ++i) before[i] = jsc.heapExtraMemorySize(heapAt(vm, i * 8));
        jsc.reportExtraMemoryCost(ctx, kFirstReport);
        for (size_t i = 0; i < middle.size(); ++i) middle[i] = jsc.heapExtraMemorySize(heapAt(vm, i * 8));
        jsc.reportExtraMemoryCost(ctx, kSecondReport);
        for (size_t i = 0; i < before.size(); ++i) {
            JSC::Heap* heap = heapAt(vm, i * 8);
            const size_t extra = jsc.heapExtraMemorySize(heap);
            if (middle[i] - before[i] != kFirstReport || extra - middle[i] != kSecondReport) continue;
            // The count is a sum of three neighbouring words, so the places a
            // word either side match too; only the heap's own place has the
            // blocks it holds (whole 16 KiB blocks of cells at start) where
            // capacity() reads them.
            const size_t blocks = jsc.heapCapacity(heap) - extra;
            if (blocks >= kBlockBytes && blocks <= kMostStartBlockBytes && blocks % kBlockBytes == 0) {
                found = heap;
                ++matches;
            }
        }
    }
    if (matches != 1) {
        fprintf(stderr, "ScriptEngine: the collector's heap was not found (%d places), its size stays unknown\n",
                matches);
        fflush(stderr);
        return false;
    }
    s_vm = vm;
    s_heap = found;
    return true;
}

void forgetCollectorHeap() {
    s_vm = nullptr;
    s_heap = nullptr;
}

bool collectorHeapKnown() { return s_heap != nullptr; }

HeapReading readCollectorHeap() {
    HeapReading reading;
    if (!s_heap) return reading;
    const JscExports& jsc = jscExports();
    VmLock lock(s_vm);
    const size_t size = jsc.heapSize(s_heap), capacity = jsc.heapCapacity(s_heap);
    const size_t extra = jsc.heapExtraMemorySize(s_heap);
    reading.cells = size > extra ? size - extra : 0;
    reading.blocks = capacity > extra ? capacity - extra : 0;
    if (reading.blocks < reading.cells) reading.blocks = reading.cells;
    return reading;
}

bool requestConcurrentFullCollection() {
    if (!s_heap) return false;
    VmLock lock(s_vm);
    JSC::GCRequest full(1);
    jscExports().heapCollectAsync(s_heap, &full);
    return true;
}

} // namespace se::detail
