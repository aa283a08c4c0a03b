#pragma once
// The storage of HTTP response bodies. A body of a few MiB or more gets a
// mapping of its own whose whole 2 MiB blocks are marked for transparent huge
// pages: taking in 10 MiB then costs a handful of page faults instead of
// 2,560, which on a loaded or virtualised host was most of a large
// transfer's time. Smaller bodies come from the ordinary heap.
//
// Any thread may allocate and free (the network thread fills a body, the
// engine thread or a script collector frees it).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace engine::network {

namespace detail {
void* allocateBodyBytes(size_t bytes);
void freeBodyBytes(void* data, size_t bytes);
// Unmaps the freed large bodies' mappings kept for reuse.
void releaseSpareBodyMappings();
// While one lives on a thread, the large bodies freed there are unmapped
// at once, never kept for reuse: the room a growing body moves out of
// would only add to its peak.
struct GrowingBody {
    GrowingBody();
    ~GrowingBody();
    GrowingBody(const GrowingBody&) = delete;
    GrowingBody& operator=(const GrowingBody&) = delete;
};
} // namespace detail

// Bodies from this size on get their own huge-page mapping.
constexpr size_t kMappedBodyMin = size_t(4) << 20;
// Freed bodies' mappings kept for later bodies of about their size: at most
// 4 of them, this many bytes in all.
constexpr size_t kSpareBodyBytes = size_t(64) << 20;

template <class T>
struct BodyAllocator {
    using value_type = T;
    BodyAllocator() = default;
    template <class U>
    BodyAllocator(const BodyAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(detail::allocateBodyBytes(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { detail::freeBodyBytes(p, n * sizeof(T)); }
    // resize() leaves the new bytes unset: a body grows only to be written
    // over at once (appendBody), and value-initialising them would be a
    // second pass over up to hundreds of MiB.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const BodyAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const BodyAllocator<U>&) const {
        return false;
    }
};

using ResponseBytes = std::vector<char, BodyAllocator<char>>;

// Makes room for n more bytes of a body that may grow up to `limit` bytes
// (the caller has checked size() + n <= limit). The room doubles as usual,
// but never past the limit, and goes straight to the limit once doubling
// would pass half of it: growing copies the body into new room while the
// old room still holds it, so the last copy is then of at most half the
// limit and a body refused at its limit never held much more than the
// limit (doubling freely reserved up to twice the limit and held one and a
// half times it during the copy). Room above the body costs address space,
// not memory, until it is written.
template <class Body>
void reserveBodyRoom(Body& body, size_t n, size_t limit) {
    const size_t needed = body.size() + n;
    if (needed <= body.capacity()) return;
    size_t room = std::max(needed, body.capacity() * 2);
    if (room > limit / 2) room = std::max(limit, needed);
    detail::GrowingBody growing;
    body.reserve(room);
}

// Appends n bytes with one memcpy. insert() with this allocator copies
// element by element (the library's memmove path is for std::allocator
// only), about half the speed of memcpy on a 10 MiB body.
inline void appendBody(ResponseBytes& body, const char* data, size_t n) {
    const size_t old = body.size();
    body.resize(old + n);
    std::memcpy(body.data() + old, data, n);
}

} // namespace engine::network
