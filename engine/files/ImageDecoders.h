#pragma once
// The library-backed raster codecs behind engine::Image: decoders that read
// a whole file from memory into one malloc'd pixel buffer, and encoders that
// write PNG or JPEG into memory. Any thread; no shared state.
//
// Decoders treat the data as untrusted: the size is checked against the
// limits before anything is allocated, and truncated data fails.

#include <cstddef>
#include <vector>

#include "engine/files/Image.h"

namespace engine::imagecodec {

struct DecodedImage {
    Image::PixelBuffer pixels;
    size_t length = 0;
    int width = 0;
    int height = 0;
    Image::PixelFormat format = Image::PixelFormat::NONE;
    bool premultiplied = false;
};

// Each answers false (with one log line) and leaves `out` untouched on failure.
bool decodePng(const unsigned char* data, size_t length, const Image::Limits& limits, DecodedImage* out);
bool decodeJpeg(const unsigned char* data, size_t length, const Image::Limits& limits, DecodedImage* out);
bool decodeTiff(const unsigned char* data, size_t length, const Image::Limits& limits, DecodedImage* out);
bool decodeWebp(const unsigned char* data, size_t length, const Image::Limits& limits, DecodedImage* out);

// `channels` is 3 (RGB) or 4 (straight RGBA); rows are tightly packed.
bool encodePng(const unsigned char* pixels, int width, int height, int channels,
               std::vector<unsigned char>* out);
// RGB rows, tightly packed; quality 0-100.
bool encodeJpeg(const unsigned char* pixels, int width, int height, int quality,
                std::vector<unsigned char>* out);

} // namespace engine::imagecodec
