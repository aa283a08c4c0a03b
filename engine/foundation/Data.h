#pragma once
// An owned byte buffer for file contents, decoded data and buffers handed to
// scripts. The buffer comes from malloc, so it can be adopted from and
// released to C code. Threads: a plain value; any thread, one at a time.

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace engine {

class Data {
public:
    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;
    ~Data() = default;

    // Replaces the contents with a copy of size bytes; a size below 1 leaves
    // the object empty. The bytes may point into this object's own buffer.
    void copy(const unsigned char* bytes, int64_t size);
    // Takes ownership of a malloc'd buffer without copying.
    void adoptBuffer(unsigned char* bytes, int64_t size);
    // Hands the buffer (and its size, when asked) to the caller, who frees it
    // with free(); the object is left empty.
    unsigned char* releaseBuffer(int64_t* size = nullptr);
    void clear();

    bool isNull() const { return !_bytes || _size == 0; }
    unsigned char* getBytes() const { return _bytes.get(); }
    int64_t getSize() const { return _size; }

private:
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };

    std::unique_ptr<unsigned char, Free> _bytes;
    int64_t _size = 0;
};

} // namespace engine
