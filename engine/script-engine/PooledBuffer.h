#pragma once
// A zero-filled byte buffer that lives until the next drain of the release
// pool: the owner of byte copies handed out without a lifetime of their own.
// Main thread only, like the release pool.

#include "engine/foundation/Ref.h"

#include <cstddef>
#include <cstdint>

namespace se {

class PooledBuffer final : public engine::Ref {
public:
    // Already handed to the current release pool; null (logged) when the
    // bytes cannot be allocated or no pool exists to free them.
    static PooledBuffer* create(size_t length);

    // Never null, also for a length of 0.
    uint8_t* bytes() const { return _bytes; }
    size_t length() const { return _length; }

private:
    PooledBuffer(uint8_t* bytes, size_t length) : _bytes(bytes), _length(length) {}
    ~PooledBuffer() override;

    uint8_t* _bytes;
    size_t _length;
};

} // namespace se
