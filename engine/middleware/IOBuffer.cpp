/*
 * Backs the inline appends of the header with storage that is allocated once and then only grows.
 * An append that asks for space first goes through grow, which rounds the need up, and resize,
 * which swaps the storage. A growth that fails leaves the old bytes in place, so the append that
 * follows fails its own bound check.
 */
#include "engine/middleware/IOBuffer.h"

#include "engine/foundation/Log.h"

#include <cstring>
#include <new>

namespace engine::middleware {

bool roundUpTo1024(size_t n, size_t* out) {
    // Tested before adding, since n + 1023 could wrap to a small size. 1 gives 1024, 1024 stays
    // 1024 and 1025 gives 2048.
    if (n > SIZE_MAX - 1023) {
        return false;
    }
    *out = (n + 1023) & ~size_t(1023);
    return true;
}

IOBuffer::IOBuffer(size_t capacity) {
    _buffer = new (std::nothrow) uint8_t[capacity];
    if (!_buffer && capacity > 0) {
        engine::log("Middleware: cannot allocate a buffer of %zu bytes", capacity);
        return;
    }
    _capacity = capacity;
}

IOBuffer::~IOBuffer() { delete[] _buffer; }

void IOBuffer::resize(size_t newCapacity, bool copyOld) {
    if (newCapacity <= _capacity) {
        return;
    }
    auto* grown = new (std::nothrow) uint8_t[newCapacity];
    if (!grown) {
        engine::log("Middleware: cannot grow a buffer to %zu bytes", newCapacity);
        _outRange = true;
        return;
    }
    if (copyOld && _capacity > 0) {
        std::memcpy(grown, _buffer, _capacity);
    }
    delete[] _buffer;
    _buffer = grown;
    _capacity = newCapacity;
    _outRange = false;
}

void IOBuffer::writeUint32At(size_t pos, uint32_t value) {
    // Tested without pos + 4, which a stray position could wrap.
    if (_capacity < 4 || pos > _capacity - 4) {
        _outRange = true;
        return;
    }
    std::memcpy(_buffer + pos, &value, 4);
}

void IOBuffer::grow(size_t extra, bool copyOld) {
    size_t needed = 0;
    // At write position 1000 with 100 extra bytes, 1100 is rounded up to 2048.
    if (extra > SIZE_MAX - _writePos || !roundUpTo1024(_writePos + extra, &needed)) {
        // No size can hold it; the write that follows sets the flag.
        return;
    }
    resize(needed, copyOld);
}

} // namespace engine::middleware
