#pragma once
// Functions Debian's JavaScriptCore exports without declaring them in its
// public headers (one of them WTF's, in C++). game-runtime links them like
// any other.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

// Makes WTF's main run loop on the calling thread, with the thread-default
// main context (once per process: later calls, WebKit's included, do
// nothing). JavaScriptCore's timed full collection needs it.
namespace WTF {
void initializeMainThread();
}

// The collector's heap, a member of the VM (CollectorHeap.h finds it), and
// the lock every call into the VM takes. Only the members used here are
// declared; their layouts are the library's.
namespace JSC {
class VM;
class JSLockHolder {
public:
    explicit JSLockHolder(VM& vm);
    ~JSLockHolder();
    JSLockHolder(const JSLockHolder&) = delete;
    JSLockHolder& operator=(const JSLockHolder&) = delete;

private:
    void* m_vm; // RefPtr<VM>
};
// A collection asked for: std::optional<CollectionScope> (Eden 0, Full 1)
// and RefPtr<SharedTask<void()>>. Not trivially copyable, as the library's
// is, so both pass it by address.
struct GCRequest {
    explicit GCRequest(uint8_t collectionScope) : scope(collectionScope) {}
    GCRequest(const GCRequest& other) : scope(other.scope), hasScope(other.hasScope) {}
    ~GCRequest() {}
    uint8_t scope;
    bool hasScope = true;
    void* didFinishEndPhase = nullptr;
};
class Heap {
public:
    // The cells the last collection marked plus extraMemorySize.
    size_t size();
    // The blocks of cells held, plus extraMemorySize (plain loads).
    size_t capacity();
    // Reported native memory and typed-array storage (three plain loads).
    size_t extraMemorySize();
    // A concurrent collection, as the collector's timers ask for one.
    void collectAsync(GCRequest request);
};
} // namespace JSC

extern "C" {
// A full collection, now (JSGarbageCollect only hints).
void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
// The collector counts `size` bytes as allocated along with its own
// objects, and may collect at once.
void JSReportExtraMemoryCost(JSContextRef ctx, size_t size);
// The heap's statistics as a new object: heapSize, heapCapacity,
// extraMemorySize and the live objects counted by class (a walk of the
// whole heap).
JSObjectRef JSGetMemoryUsageStatistics(JSContextRef ctx);
}
