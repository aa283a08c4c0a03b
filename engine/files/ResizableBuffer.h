#pragma once
// The byte sink that whole files are read into, and its adapters for
// std::string and engine::Data. An adapter fills the object it points to and
// owns nothing. Threads: one thread at a time per buffer.

#include <cstddef>
#include <string>

#include "engine/foundation/Data.h"

namespace engine {

class ResizableBuffer {
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(size_t size) = 0;
    // The first byte, or null when there is no storage.
    virtual void* buffer() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* string) : _string(string) {}
    void resize(size_t size) override { _string->resize(size); }
    void* buffer() const override { return _string->empty() ? nullptr : _string->data(); }

private:
    std::string* _string;
};

template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}
    // Reallocates in place when it can; the Data is left empty when it cannot.
    void resize(size_t size) override;
    void* buffer() const override { return _data->getBytes(); }

private:
    Data* _data;
};

} // namespace engine
