#pragma once
// Growable byte buffers written with bounded appends: a write that does not
// fit stores nothing, leaves the position where it was and sets the
// out-of-range flag, which only a resize to a larger capacity clears.
// Renderers test the flag when a node finishes. Main thread only.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine::middleware {

// n rounded up to a multiple of 1024 in integers; false when that overflows.
bool roundUpTo1024(size_t n, size_t* out);

class IOBuffer {
public:
    explicit IOBuffer(size_t capacity);
    virtual ~IOBuffer();
    IOBuffer(const IOBuffer&) = delete;
    IOBuffer& operator=(const IOBuffer&) = delete;

    // Grows only; keeps the positions; clears the flag. A failed allocation
    // keeps the old storage and sets the flag.
    virtual void resize(size_t newCapacity, bool copyOld);

    // Positions to 0; the flag stays.
    void reset() {
        _writePos = 0;
        _readPos = 0;
    }

    void writeUint32(uint32_t value) { writeBytes(&value, 4); }
    void writeFloat32(float value) { writeBytes(&value, 4); }
    void writeUint16(uint16_t value) { writeBytes(&value, 2); }
    // At an earlier position; the write position does not move.
    void writeUint32At(size_t pos, uint32_t value);
    void writeBytes(const void* src, size_t length) {
        if (!fits(length)) {
            _outRange = true;
            return;
        }
        if (length > 0) std::memcpy(_buffer + _writePos, src, length);
        _writePos += length;
    }
    // count 16-bit values, each plus add (modulo 65536), with one bound
    // check for the whole block.
    void writeUint16Block(const uint16_t* src, size_t count, uint16_t add) {
        if (count > SIZE_MAX / 2 || !fits(count * 2)) {
            _outRange = true;
            return;
        }
        // Restrict: the source never lies inside this buffer's free end.
        uint8_t* __restrict out = _buffer + _writePos;
        const uint16_t* __restrict in = src;
        for (size_t i = 0; i < count; ++i) {
            uint16_t value = uint16_t(in[i] + add);
            std::memcpy(out + i * 2, &value, 2);
        }
        _writePos += count * 2;
    }
    // Grows to write position + extra rounded up to 1024 when that does not fit.
    void ensureSpace(size_t extra, bool copyOld) {
        if (!fits(extra)) grow(extra, copyOld);
    }

    uint8_t* getBuffer() const { return _buffer; }
    size_t getCapacity() const { return _capacity; }
    size_t length() const { return _writePos; }
    size_t getReadPos() const { return _readPos; }
    bool isOutRange() const { return _outRange; }

protected:
    // Its append writes the shared buffers with one bound check per block.
    friend class MaterialWriter;

    IOBuffer() = default;
    void grow(size_t extra, bool copyOld);
    bool fits(size_t length) const { return length <= _capacity && _writePos <= _capacity - length; }

    uint8_t* _buffer = nullptr;
    size_t _capacity = 0;
    size_t _writePos = 0;
    size_t _readPos = 0;
    bool _outRange = false;
};

} // namespace engine::middleware
