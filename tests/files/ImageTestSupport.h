/*
 * Turns encoded bytes into an owned image and an image into a string of its pixels; a failed
 * decode gives null, which callers must check before asking for pixels.
 */
#pragma once
// Decoding helpers shared by the image tests.

#include "engine/files/Image.h"

#include <memory>
#include <string>

namespace imagetest {

// Hands the image back through release() instead of deleting it.
struct ImageDeleter {
    void operator()(engine::Image* image) const { image->release(); }
};
using ImagePtr = std::unique_ptr<engine::Image, ImageDeleter>;

inline ImagePtr decode(const std::string& bytes) {
    ImagePtr image(new engine::Image);
    if (!image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), int64_t(bytes.size())))
        return nullptr;
    return image;
}

// The length comes from getDataLen(), so zero bytes do not end the string.
inline std::string pixelsOf(const engine::Image& image) {
    return std::string(reinterpret_cast<const char*>(image.getData()), size_t(image.getDataLen()));
}

} // namespace imagetest
