#pragma once
// The TGA reader: types 2 (true colour), 3 (grey) and 10 (run-length true
// colour) at 8, 16, 24 or 32 bits; BGR becomes RGB and rows come out bottom
// row first, as scripts expect. 16-bit pixels stay as stored. Any thread.
//
// TGA has no signature, so every unrecognised buffer ends up here: the
// header is untrusted, the size is computed in 64 bits and capped, and the
// pixels of a run-length file that ends early are left zero.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/files/Image.h"

namespace engine {

enum class TgaStatus : int {
    Ok = 0,
    PixelsTooShort = 2,
    ColourMapped = 3,
    BadHeaderOrMemory = 4,
    UnsupportedType = 5,
};

struct TgaImageInfo {
    TgaStatus status = TgaStatus::Ok;
    uint8_t type = 0;
    uint8_t pixelDepth = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    // Where the pixels start: after the header, the ID field and the colour map.
    size_t pixelOffset = 0;
    Image::PixelBuffer imageData;
    bool flipped = false;
};

// Null only for a null buffer; otherwise the status says whether the pixels are valid.
std::unique_ptr<TgaImageInfo> loadTgaFromBuffer(const unsigned char* data, size_t length,
                                                const Image::Limits& limits = {});
bool readTgaHeader(const unsigned char* data, size_t length, TgaImageInfo* info);
// Types 2 and 3: the whole picture must be present.
bool readTgaPixels(const unsigned char* data, size_t length, TgaImageInfo* info);
// Reverses the row order and clears the flipped flag.
bool flipTgaRows(TgaImageInfo* info);

} // namespace engine
