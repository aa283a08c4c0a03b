#include "engine/middleware/IOBuffer.h"

#include "engine/foundation/Log.h"

#include <cstring>
#include <new>

namespace engine::middleware {

bool roundUpTo1024(size_t n, size_t* out) {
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

void IOBuffer::writeBytes(const void* src, size_t length) {
    if (!fits(length)) {
        _outRange = true;
        return;
    }
    if (length > 0) {
        std::memcpy(_buffer + _writePos, src, length);
    }
    _writePos += length;
}

void IOBuffer::writeUint16Block(const uint16_t* src, size_t count, uint16_t add) {
    if (count > SIZE_MAX / 2 || !fits(count * 2)) {
        _outRange = true;
        return;
    }
    if (add == 0) {
        if (count > 0) std::memcpy(_buffer + _writePos, src, count * 2);
    } else {
        uint8_t* out = _buffer + _writePos;
        for (size_t i = 0; i < count; ++i) {
            uint16_t value = uint16_t(src[i] + add);
            std::memcpy(out + i * 2, &value, 2);
        }
    }
    _writePos += count * 2;
}

void IOBuffer::ensureSpace(size_t extra, bool copyOld) {
    if (fits(extra)) {
        return;
    }
    size_t needed = 0;
    if (extra > SIZE_MAX - _writePos || !roundUpTo1024(_writePos + extra, &needed)) {
        // No size can hold it; the write that follows sets the flag.
        return;
    }
    resize(needed, copyOld);
}

} // namespace engine::middleware
