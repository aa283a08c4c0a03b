#pragma once
// The intrusive reference count of the engine's shared native objects.
// Main thread only: the count is a plain field, not atomic. Worker threads
// hand their results back through the scheduler's queue instead of retaining.

#include <cstdint>

namespace engine {

class Ref {
public:
    virtual ~Ref();

    // A copy would start with the original's count; objects are shared by pointer.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Deletes the object through its virtual destructor when the count reaches 0.
    void release();
    // Hands one count the caller holds to the release pool, which gives it up
    // at the next drain. The count itself does not change.
    Ref* autorelease();

    uint32_t getReferenceCount() const { return _referenceCount; }

protected:
    Ref();

private:
    uint32_t _referenceCount;
};

} // namespace engine
