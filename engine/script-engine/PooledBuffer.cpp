/*
 * Allocates the bytes first and the holder second, then gives the holder to the current release
 * pool, whose drain leads to the destructor that frees the bytes.
 */
#include "engine/script-engine/PooledBuffer.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/ReleasePool.h"

#include <cstdlib>
#include <new>

namespace se {

PooledBuffer* PooledBuffer::create(size_t length) {
    engine::ReleasePoolStack* stack = engine::ReleasePoolStack::getInstance();
    engine::ReleasePool* pool = stack ? stack->currentPool() : nullptr;
    // Without a pool the buffer would never be freed.
    FAIL_IF(!pool, nullptr, "no release pool for a %zu-byte buffer", length);
    // A length of 0 still asks for one byte, since calloc may answer null for an empty request.
    auto* bytes = static_cast<uint8_t*>(calloc(length ? length : 1, 1));
    FAIL_IF(!bytes, nullptr, "cannot allocate %zu bytes", length);
    auto* buffer = new (std::nothrow) PooledBuffer(bytes, length);
    if (!buffer) {
        free(bytes);
        FAIL_IF(true, nullptr, "cannot allocate a buffer holder");
    }
    pool->addObject(buffer);
    return buffer;
}

PooledBuffer::~PooledBuffer() { free(_bytes); }

} // namespace se
