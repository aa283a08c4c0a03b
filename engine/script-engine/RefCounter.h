#pragma once
// The reference count of script-object handles, independent of the script
// engine's own collection. Main thread only (a plain counter).

#include <cstdint>

namespace se {

class RefCounter {
public:
    virtual ~RefCounter() = default;

    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    void addReference();
    // Deletes the object through its virtual destructor when the count reaches 0.
    void dropReference();
    uint32_t getReferenceCount() const { return _refCount; }

protected:
    RefCounter() = default;

private:
    uint32_t _refCount = 1;
};

} // namespace se
