#include "engine/script-engine/CollectorHeap.h"

#include "engine/script-engine/JscExports.h"

#include <cstdint>
#include <cstdio>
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

} // namespace

bool probeCollectorHeap(JSContextRef ctx) {
    s_vm = nullptr;
    s_heap = nullptr;
    JSC::VM* vm = ctx ? reinterpret_cast<JSC::VM*>(const_cast<OpaqueJSContextGroup*>(JSContextGetGroup(ctx))) : nullptr;
    if (!vm) return false;
    std::vector<size_t> before(kProbedBytes / 8), middle(kProbedBytes / 8);
    for (size_t i = 0; i < before.size(); ++i) before[i] = heapAt(vm, i * 8)->extraMemorySize();
    JSReportExtraMemoryCost(ctx, kFirstReport);
    for (size_t i = 0; i < middle.size(); ++i) middle[i] = heapAt(vm, i * 8)->extraMemorySize();
    JSReportExtraMemoryCost(ctx, kSecondReport);
    JSC::Heap* found = nullptr;
    int matches = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        JSC::Heap* heap = heapAt(vm, i * 8);
        if (middle[i] - before[i] != kFirstReport || heap->extraMemorySize() - middle[i] != kSecondReport) continue;
        // The count is a sum of three neighbouring words, so the places a
        // word either side match too; only the heap's own place has the
        // blocks it holds (whole 16 KiB blocks of cells at start) where
        // capacity() reads them.
        const size_t blocks = heap->capacity() - heap->extraMemorySize();
        if (blocks >= kBlockBytes && blocks <= kMostStartBlockBytes && blocks % kBlockBytes == 0) {
            found = heap;
            ++matches;
        }
    }
    if (matches != 1) {
        fprintf(stderr, "ScriptEngine: the collector's heap was not found (%d places), its size stays unknown\n",
                matches);
        return false;
    }
    s_vm = vm;
    s_heap = found;
    return true;
}

bool collectorHeapKnown() { return s_heap != nullptr; }

size_t collectorCellBytes() {
    if (!s_heap) return SIZE_MAX;
    JSC::JSLockHolder lock(*s_vm);
    const size_t size = s_heap->size(), extra = s_heap->extraMemorySize();
    return size > extra ? size - extra : 0;
}

bool requestConcurrentFullCollection() {
    if (!s_heap) return false;
    JSC::JSLockHolder lock(*s_vm);
    s_heap->collectAsync(JSC::GCRequest(1));
    return true;
}

} // namespace se::detail

