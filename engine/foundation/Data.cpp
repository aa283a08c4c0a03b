/*
 * Manages one malloc'd buffer together with its size. Copies go through copy(), while moves and
 * adoptBuffer pass ownership without touching the bytes. Failures leave the object empty instead
 * of throwing.
 */
#include "engine/foundation/Data.h"

#include "engine/foundation/Log.h"

#include <cstring>
#include <utility>

namespace engine {

Data::Data(const Data& other) { copy(other.getBytes(), other._size); }

Data::Data(Data&& other) noexcept
    : _bytes(std::move(other._bytes)), _size(std::exchange(other._size, 0)) {}

Data& Data::operator=(const Data& other) {
    if (this != &other) copy(other.getBytes(), other._size);
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        _bytes = std::move(other._bytes);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, int64_t size) {
    if (size < 1) {
        clear();
        return;
    }
    FAIL_IF(!bytes, clear(), "null bytes for a size of %lld", (long long)size);
    // Matters where size_t has 32 bits; otherwise the cast below would cut the size short.
    FAIL_IF(uint64_t(size) > SIZE_MAX, clear(), "size %lld too large", (long long)size);
    // Copy before freeing: bytes may point into the old buffer.
    auto* fresh = static_cast<unsigned char*>(std::malloc(size_t(size)));
    FAIL_IF(!fresh, clear(), "out of memory for %lld bytes", (long long)size);
    std::memcpy(fresh, bytes, size_t(size));
    _bytes.reset(fresh);
    _size = size;
}

void Data::adoptBuffer(unsigned char* bytes, int64_t size) {
    // Resetting to the pointer already held would free it and keep it, so re-adopting the same
    // buffer changes only the size.
    if (bytes != _bytes.get()) _bytes.reset(bytes);
    _size = bytes ? size : 0;
    // Ownership has passed by now, so a negative size frees the buffer.
    FAIL_IF(size < 0, clear(), "negative size %lld", (long long)size);
}

unsigned char* Data::releaseBuffer(int64_t* size) {
    if (size) *size = _size;
    _size = 0;
    return _bytes.release();
}

void Data::clear() {
    _bytes.reset();
    _size = 0;
}

} // namespace engine
