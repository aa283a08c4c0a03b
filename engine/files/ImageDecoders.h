#pragma once
// The library-backed raster codecs behind engine::Image: decoders that read
// a whole file from memory into one malloc'd pixel buffer, and encoders that
// write PNG or JPEG into memory. Any thread; no shared state.
//
// Decoders treat the data as untrusted: the size is checked against the
// limits before anything is allocated, and truncated data fails.

#include <cstddef>
#include <cstdint>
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

struct DecodeOptions {
    Image::Limits limits;
    // Colour without alpha comes out as RGBA8888 with alpha 255, written
    // straight in that layout (no RGB buffer in between).
    bool rgbAsRgba = false;
};

// Each answers false (with one log line) and leaves `out` untouched on failure.
bool decodePng(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out);
bool decodeJpeg(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out);
bool decodeTiff(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out);
bool decodeWebp(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out);

// Picture sizes from the headers alone; false when they cannot be read.
bool webpSize(const unsigned char* data, size_t length, int* width, int* height);
bool tiffSize(const unsigned char* data, size_t length, uint32_t* width, uint32_t* height);

// `channels` is 3 (RGB) or 4 (straight RGBA); rows are tightly packed.
bool encodePng(const unsigned char* pixels, int width, int height, int channels,
               std::vector<unsigned char>* out);
// RGB rows, tightly packed; quality 0-100.
bool encodeJpeg(const unsigned char* pixels, int width, int height, int quality,
                std::vector<unsigned char>* out);

} // namespace engine::imagecodec
