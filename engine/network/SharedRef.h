#pragma once
// A reference count that any thread may change: for the objects that the
// network thread and the engine thread hold at once (HTTP requests and
// responses). engine::Ref's count is a plain main-thread field.

#include <atomic>
#include <cstdint>

namespace engine::network {

class SharedRef {
public:
    virtual ~SharedRef() = default;
    SharedRef(const SharedRef&) = delete;
    SharedRef& operator=(const SharedRef&) = delete;

    void retain() { _count.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the object through its virtual destructor when the count reaches 0.
    void release() {
        if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    uint32_t getReferenceCount() const { return _count.load(std::memory_order_relaxed); }

protected:
    SharedRef() = default;

private:
    std::atomic<uint32_t> _count{1};
};

} // namespace engine::network
