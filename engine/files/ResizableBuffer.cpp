/*
 * Resizes a Data by taking its buffer out, reallocating it and handing it back, which keeps the
 * existing bytes up to the smaller size.
 */
#include "engine/files/ResizableBuffer.h"

#include <cstdlib>

namespace engine {

void ResizableBufferAdapter<Data>::resize(size_t size)
{
    if (static_cast<int64_t>(size) == _data->getSize() && (size == 0 || _data->getBytes()))
        return;
    if (size == 0) {
        _data->clear();
        return;
    }
    int64_t oldSize = 0;
    unsigned char* old = _data->releaseBuffer(&oldSize);
    auto* grown = static_cast<unsigned char*>(std::realloc(old, size));
    if (!grown) {
        // A failed realloc leaves the old block allocated.
        std::free(old);
        return;
    }
    _data->adoptBuffer(grown, static_cast<int64_t>(size));
}

} // namespace engine
