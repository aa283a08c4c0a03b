/*
 * Gives runtime objects their memory and reuses them through pools kept by class type index.
 * Memory comes from slabs keyed by size and alignment; a returned object is cleared by its own
 * _onClear and then pooled with its memory kept, or deleted when the pool's limit is on and
 * reached. Construction and destruction keep a list of all existing objects in step, pooled ones
 * included. The pools, limits, hook and list sit in one process-wide state without a lock, so
 * calls must not overlap between threads.
 */
#include "engine/dragonbones-runtime/BaseObject.h"

#include "engine/foundation/CompactSlab.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <utility>

namespace dragonBones {

namespace {

// Used when the limit is on and no count was set for the type.
constexpr unsigned kDefaultMaxCount = 3000;

// The pools and maxCounts are keyed by class type index. Key 0 is not stored by setMaxCount,
// because there it stands for every type.
struct PoolState {
    std::unordered_map<std::size_t, std::vector<BaseObject*>> pools;
    std::unordered_map<std::size_t, unsigned> maxCounts;
    unsigned defaultMaxCount = kDefaultMaxCount;
    bool maxCountEnabled = false;
    // Holds borrowed and pooled objects alike: the constructor adds, the destructor removes, and a
    // trip through a pool changes nothing here.
    std::vector<BaseObject*> live;
    BaseObject::RecycleOrDestroyCallback callback;
    // Taken at construction only, so a pooled object keeps its number when it is borrowed again.
    unsigned nextHashCode = 0;
};

PoolState& state() {
    static PoolState* s = new PoolState();  // outlives every static object
    return *s;
}

unsigned maxCountOf(std::size_t index) {
    auto& s = state();
    auto found = s.maxCounts.find(index);
    return found != s.maxCounts.end() ? found->second : s.defaultMaxCount;
}

// The hook runs before the delete, while the object is still whole; the destructor then takes it
// off the live list.
void destroy(BaseObject* object) {
    auto& s = state();
    if (s.callback) {
        s.callback(object, 1);
    }
    delete object;
}

// Objects of one size and alignment: carved in order from chunks, freed
// ones handed out again lowest address first, so a scene built after
// another was freed gets its objects in the same compact order.
struct Slab : engine::CompactSlab {
    std::size_t align = 0;
};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps its own checks of every object.
constexpr bool kSlabs = false;
#else
constexpr bool kSlabs = true;
#endif

std::vector<Slab*>& slabs() {
    static auto* s = new std::vector<Slab*>();  // outlives every static object
    return *s;
}

// A linear search, with a new slab on the first request for a pair. Slabs are held by pointer, so
// the returned reference stays valid when the list grows.
Slab& slabFor(std::size_t size, std::size_t align) {
    for (Slab* slab : slabs()) {
        if (slab->size == size && slab->align == align) {
            return *slab;
        }
    }
    auto* slab = new Slab();
    slab->size = size;
    slab->align = align;
    slabs().push_back(slab);
    return *slab;
}

// The slab's size and alignment: the size rounded up to the alignment, at
// least 16 bytes apart as malloc's.
std::pair<std::size_t, std::size_t> slabKey(std::size_t size, std::size_t align) {
    align = std::max<std::size_t>(align, 16);
    // Size 20 with alignment 8 gives alignment 16 and (20 + 15) / 16 * 16 = 32. Size 0 counts as 1
    // and gives 16. Because the size is a multiple of the alignment, blocks laid end to end in an
    // aligned chunk are aligned too.
    return {(std::max<std::size_t>(size, 1) + align - 1) / align * align, align};
}

// Tries the slab's own memory first and asks the system for a new chunk only when take has
// nothing. Failure is a null return, which the throwing operator new turns into bad_alloc.
void* slabAllocate(std::size_t size, std::size_t align) noexcept {
    const auto key = slabKey(size, align);
    if (!kSlabs) {
        return ::operator new(key.first, std::align_val_t(key.second), std::nothrow);
    }
    Slab& slab = slabFor(key.first, key.second);
    if (void* p = slab.take()) {
        return p;
    }
    constexpr std::size_t kChunkBytes = 64 * 1024;
    // A slab size of 48 gives 65536 / 48 = 1365 blocks. At 16384 the quotient is 4, so the minimum
    // of 8 applies and the chunk grows to 128 KiB.
    const std::size_t count = std::max<std::size_t>(kChunkBytes / slab.size, 8);
    auto* chunk = static_cast<char*>(
        ::operator new(count * slab.size, std::align_val_t(std::max<std::size_t>(slab.align, 64)), std::nothrow));
    if (!chunk) {
        return nullptr;
    }
    slab.useChunk(chunk, count * slab.size);
    return slab.take();
}

// The key is worked out again from the arguments, so size and alignment must be those given at
// allocation; others could put the block into a slab of a different size.
void slabFree(void* p, std::size_t size, std::size_t align) noexcept {
    if (!p) {
        return;
    }
    const auto key = slabKey(size, align);
    if (!kSlabs) {
        ::operator delete(p, std::align_val_t(key.second));
        return;
    }
    slabFor(key.first, key.second).give(p);
}

}  // namespace

// Plain new throws when memory runs out. borrowObject uses the nothrow form below instead, so that
// it can log and return null.
void* BaseObject::operator new(std::size_t size) {
    if (void* p = slabAllocate(size, alignof(std::max_align_t))) {
        return p;
    }
    throw std::bad_alloc();
}

void* BaseObject::operator new(std::size_t size, std::align_val_t align) {
    if (void* p = slabAllocate(size, std::size_t(align))) {
        return p;
    }
    throw std::bad_alloc();
}

void* BaseObject::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return slabAllocate(size, alignof(std::max_align_t));
}

void* BaseObject::operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return slabAllocate(size, std::size_t(align));
}

void* BaseObject::allocateBytes(std::size_t size, std::size_t align) noexcept { return slabAllocate(size, align); }

void BaseObject::freeBytes(void* p, std::size_t size, std::size_t align) noexcept { slabFree(p, size, align); }

void BaseObject::operator delete(void* p, std::size_t size) noexcept { slabFree(p, size, alignof(std::max_align_t)); }

void BaseObject::operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
    slabFree(p, size, std::size_t(align));
}

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// The object remembers its place in the live list, which lets the destructor remove it without a
// search.
BaseObject::BaseObject() : hashCode(state().nextHashCode++) {
    auto& live = state().live;
    _liveIndex = live.size();
    live.push_back(this);
}

BaseObject::~BaseObject() {
    auto& live = state().live;
    // Fails once clearAllObjects has forgotten the object, and the list is then left alone.
    // Otherwise the last entry fills the gap: destroying A in [A, B, C] leaves [C, B], with C's
    // index now 0. The list therefore does not keep creation order.
    if (_liveIndex < live.size() && live[_liveIndex] == this) {
        live[_liveIndex] = live.back();
        live[_liveIndex]->_liveIndex = _liveIndex;
        live.pop_back();
    }
}

// Takes the object returned last. No constructor runs again, so what the borrower sees is the
// state _onClear left.
BaseObject* BaseObject::takeFromPool(std::size_t classTypeIndex) {
    auto& pools = state().pools;
    auto found = pools.find(classTypeIndex);
    if (found == pools.end() || found->second.empty()) {
        return nullptr;
    }
    BaseObject* object = found->second.back();
    found->second.pop_back();
    object->_isInPool = false;
    return object;
}

// Setting the same holder twice is accepted. Null does not free a held object, since it differs
// from the current holder; releaseHolder does that.
bool BaseObject::setHolder(BaseObject* holder) {
    if (_isInPool || (_holder && _holder != holder)) {
        return false;
    }
    _holder = holder;
    return true;
}

void BaseObject::returnToPool() {
    if (_isInPool) {
        return;
    }
    // A holder that is itself in the pool no longer blocks the return.
    if (_holder && !_holder->_isInPool) {
        logLine("DragonBones: returnToPool refused, the object is still held by a %s",
                typeid(*_holder).name());
        return;
    }
    if (_isInUse()) {
        logLine("DragonBones: returnToPool refused, live armatures still use the %s", typeid(*this).name());
        return;
    }
    returnToPoolUnchecked();
}

void BaseObject::returnToPoolUnchecked() {
    if (_isInPool) {
        return;
    }
    // The holder is dropped and the object cleared while it still counts as not pooled; the flag
    // is set only when it really enters the list.
    _holder = nullptr;
    _onClear();
    auto& s = state();
    const std::size_t index = getClassTypeIndex();
    auto& pool = s.pools[index];
    // With a limit of 3, a return that finds 2 pooled objects is kept and one that finds 3 is
    // deleted. A limit of 0 deletes every returned object.
    if (s.maxCountEnabled && pool.size() >= maxCountOf(index)) {
        destroy(this);
        return;
    }
    _isInPool = true;
    pool.push_back(this);
    if (s.callback) {
        s.callback(this, 0);
    }
}

// Index 0 also overwrites the counts set earlier for single types, so a type's own count must be
// set after it. Pools already above a new limit are not trimmed; the limit is applied when an
// object is returned.
void BaseObject::setMaxCount(std::size_t classTypeIndex, unsigned maxCount) {
    auto& s = state();
    if (classTypeIndex == 0) {
        s.defaultMaxCount = maxCount;
        for (auto& entry : s.maxCounts) {
            entry.second = maxCount;
        }
    } else {
        s.maxCounts[classTypeIndex] = maxCount;
    }
}

// Deletes pooled objects only; borrowed ones stay as they are.
void BaseObject::clearPool(std::size_t classTypeIndex) {
    auto& pools = state().pools;
    auto drain = [](std::vector<BaseObject*>& pool) {
        // The hook may pool or borrow; take the list first.
        std::vector<BaseObject*> taken;
        taken.swap(pool);
        for (BaseObject* object : taken) {
            destroy(object);
        }
    };
    if (classTypeIndex == 0) {
        for (auto& entry : pools) {
            drain(entry.second);
        }
    } else {
        auto found = pools.find(classTypeIndex);
        if (found != pools.end()) {
            drain(found->second);
        }
    }
}

void BaseObject::setObjectRecycleOrDestroyCallback(RecycleOrDestroyCallback callback) {
    state().callback = std::move(callback);
}

void BaseObject::enableMaxCount(bool enabled) { state().maxCountEnabled = enabled; }

bool BaseObject::isMaxCountEnabled() { return state().maxCountEnabled; }

const std::vector<BaseObject*>& BaseObject::getAllObjects() { return state().live; }

void BaseObject::clearAllObjects() {
    for (BaseObject* object : state().live) {
        // The largest index can never be below the list's size, so the destructor of a forgotten
        // object will not touch an entry added later.
        object->_liveIndex = static_cast<std::size_t>(-1);
    }
    state().live.clear();
}

// Looks up with find, since indexing the map would add an empty pool for each type asked about.
std::size_t BaseObject::getPoolSize(std::size_t classTypeIndex) {
    auto& pools = state().pools;
    auto found = pools.find(classTypeIndex);
    return found == pools.end() ? 0 : found->second.size();
}

}  // namespace dragonBones
