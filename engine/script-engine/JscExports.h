#pragma once
// What the engine uses of JavaScriptCore beyond its public headers: C
// functions and C++ members that Debian's library exports without declaring
// them. None is bound by name when the program loads: a library update that
// renamed one would make the dynamic linker refuse game-runtime before
// main. Each is looked up once, at the first engine start, in the library
// that gives the public API (dlsym); one that is missing is null, and the
// engine runs without it (one line on standard error names the missing
// ones):
// - the collector's heap members (all six or none; CollectorHeap.h): the
//   heap stays unknown and the frame loop decides without a reading;
// - JSReportExtraMemoryCost: native memory is not counted, and the heap
//   stays unknown (its probe needs the count);
// - JSSynchronousGarbageCollectForDebugging: no synchronous full
//   collection, the frame loop asks for the collector's concurrent one;
// - WTF::initializeMainThread: the collector's timed full collection is
//   turned off through the public options (it needs WTF's main run loop).
// ENGINE_JSC_MISSING in the environment (a comma-separated list of the
// names below, or "all") makes the look-up treat those as missing, so that
// the fallbacks can be run on purpose.
// Main thread only (the engine's).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>

namespace JSC {
class VM;
class Heap;
// JSLockHolder's storage: the library's holds a RefPtr<VM>; room is kept
// beyond it.
struct JSLockHolderStorage {
    alignas(void*) unsigned char bytes[32];
};
// A collection asked for, laid out as the library's GCRequest:
// std::optional<CollectionScope> (Eden 0, Full 1) and
// RefPtr<SharedTask<void()>>. The library's is not trivially copyable, so
// it is passed by address.
struct GCRequest {
    explicit GCRequest(uint8_t collectionScope) : scope(collectionScope) {}
    uint8_t scope;
    bool hasScope = true;
    void* didFinishEndPhase = nullptr;
};
} // namespace JSC

namespace se::detail {

struct JscExports {
    // Makes WTF's main run loop on the calling thread, with the
    // thread-default main context (once per process).
    void (*initializeMainThread)() = nullptr;
    // A full collection, now (JSGarbageCollect only hints).
    void (*collectSynchronously)(JSContextRef ctx) = nullptr;
    // The collector counts `size` bytes as allocated along with its own
    // objects, and may collect at once.
    void (*reportExtraMemoryCost)(JSContextRef ctx, size_t size) = nullptr;
    // JSC::Heap members (the heap is the first argument): the cells the
    // last collection marked plus extraMemorySize; the blocks of cells held
    // plus extraMemorySize; reported native memory and typed-array storage;
    // a concurrent collection, as the collector's timers ask for one.
    size_t (*heapSize)(JSC::Heap* heap) = nullptr;
    size_t (*heapCapacity)(JSC::Heap* heap) = nullptr;
    size_t (*heapExtraMemorySize)(JSC::Heap* heap) = nullptr;
    void (*heapCollectAsync)(JSC::Heap* heap, JSC::GCRequest* request) = nullptr;
    // JSC::JSLockHolder(VM&) and ~JSLockHolder(): the lock every call into
    // the VM takes.
    void (*lockHolderConstruct)(JSC::JSLockHolderStorage* holder, JSC::VM* vm) = nullptr;
    void (*lockHolderDestruct)(JSC::JSLockHolderStorage* holder) = nullptr;

    bool heapMembers() const {
        return heapSize && heapCapacity && heapExtraMemorySize && heapCollectAsync && lockHolderConstruct &&
               lockHolderDestruct;
    }
};

// Looked up at the first call (engine start), the same afterwards.
const JscExports& jscExports();

// The names looked up, in JscExports' order, as ENGINE_JSC_MISSING takes
// them (the C++ ones as the library's demangled names).
constexpr const char* kJscExportNames[] = {
    "WTF::initializeMainThread",
    "JSSynchronousGarbageCollectForDebugging",
    "JSReportExtraMemoryCost",
    "JSC::Heap::size",
    "JSC::Heap::capacity",
    "JSC::Heap::extraMemorySize",
    "JSC::Heap::collectAsync",
    "JSC::JSLockHolder::JSLockHolder",
    "JSC::JSLockHolder::~JSLockHolder",
};

// Holds the VM's lock for its scope; needs jscExports().heapMembers().
class VmLock {
public:
    explicit VmLock(JSC::VM* vm) { jscExports().lockHolderConstruct(&_holder, vm); }
    ~VmLock() { jscExports().lockHolderDestruct(&_holder); }
    VmLock(const VmLock&) = delete;
    VmLock& operator=(const VmLock&) = delete;

private:
    JSC::JSLockHolderStorage _holder;
};

} // namespace se::detail
