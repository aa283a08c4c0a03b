#pragma once
// The storage of HTTP response bodies. A body of a few MiB or more gets a
// mapping of its own whose whole 2 MiB blocks are marked for transparent huge
// pages: taking in 10 MiB then costs a handful of page faults instead of
// 2,560, which on a loaded or virtualised host was most of a large
// transfer's time. Smaller bodies come from the ordinary heap.
//
// Any thread may allocate and free (the network thread fills a body, the
// engine thread or a script collector frees it).

#include <cstddef>
#include <vector>

namespace engine::network {

namespace detail {
void* allocateBodyBytes(size_t bytes);
void freeBodyBytes(void* data, size_t bytes);
} // namespace detail

// Bodies from this size on get their own huge-page mapping.
constexpr size_t kMappedBodyMin = size_t(4) << 20;

template <class T>
struct BodyAllocator {
    using value_type = T;
    BodyAllocator() = default;
    template <class U>
    BodyAllocator(const BodyAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(detail::allocateBodyBytes(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { detail::freeBodyBytes(p, n * sizeof(T)); }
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

} // namespace engine::network
