/*
 * Prepares client pixel rectangles for a texture upload: sizes them, picks an unpack alignment,
 * and applies the flip-Y and premultiply flags. webglUnpackPixelsInto puts the rows in place first
 * and premultiplies them afterwards in the destination, so a separate source is only read. Both
 * flags are read from the state cache at the time of each call, so they must not change between
 * webglUnpackChangesPixels and the conversion it decides on.
 */
#include "engine/webgl/PixelUnpack.h"

#include "engine/webgl/GLStateCache.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Each of these types packs a whole pixel into two bytes, so the pixel size follows from the type
// alone.
bool isPacked16(GLenum type) {
    return type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_4_4_4_4 ||
           type == GL_UNSIGNED_SHORT_5_5_5_1;
}

// GL_ALPHA is absent, so alpha-only rows keep their order even with flip-Y on.
bool isFlippedFormat(GLenum format) {
    return format == GL_RGB || format == GL_RGBA || format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA;
}

bool isPremultipliedFormat(GLenum format) { return format == GL_RGBA || format == GL_LUMINANCE_ALPHA; }

// Entry [a x 256 + v] = ceil(a x v / 255): three table reads per RGBA pixel, no division.
const uint8_t* premultiplyTable() {
    // Built on the first call and shared by later ones.
    static const auto table = [] {
        std::array<uint8_t, 256 * 256> entries{};
        // Adding 254 before the integer division rounds up: a = 128, v = 100 gives 13054 / 255 =
        // 51, where plain division gives 50.
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t v = 0; v < 256; ++v) entries[a * 256 + v] = uint8_t((a * v + 254) / 255);
        return entries;
    }();
    return table.data();
}

void premultiplyRun(const uint8_t* source, uint8_t* destination, GLenum format, uint64_t pixels) {
    const uint8_t* table = premultiplyTable();
    if (format == GL_RGBA) {
        for (uint64_t i = 0; i < pixels; ++i, source += 4, destination += 4) {
            // The 256 entries for this alpha: all 0 for alpha 0, and v itself for alpha 255.
            const uint8_t* row = table + source[3] * 256;
            uint8_t alpha = source[3];
            destination[0] = row[source[0]];
            destination[1] = row[source[1]];
            destination[2] = row[source[2]];
            destination[3] = alpha;
        }
    } else if (format == GL_LUMINANCE_ALPHA) {
        for (uint64_t i = 0; i < pixels; ++i, source += 2, destination += 2) {
            uint8_t alpha = source[1];
            destination[0] = table[alpha * 256 + source[0]];
            destination[1] = alpha;
        }
    }
}

// Rounds up to a multiple of alignment, which must not be 0: 9 at alignment 4 becomes 12.
uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

} // namespace

uint32_t webglBytesPerPixel(GLenum format, GLenum type) {
    if (isPacked16(type)) return 2;
    if (type != GL_UNSIGNED_BYTE) return 0;
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

int64_t webglUnpackImageSize(GLenum format, GLenum type, GLsizei width, GLsizei height, GLint alignment) {
    uint32_t bytesPerPixel = webglBytesPerPixel(format, type);
    if (width < 0 || height < 0 || bytesPerPixel == 0) return -1;
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) return -1;
    // Must come before height - 1 below, which would wrap to a huge unsigned count for height 0.
    if (width == 0 || height == 0) return 0;
    // RGB bytes, 3 x 2 at alignment 4: rows of 9 bytes padded to 12, so 12 + 9 = 21.
    uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    // At most 2^31 rows of 2^33 bytes: no overflow in 64 bits.
    return int64_t(uint64_t(height - 1) * alignUp(rowBytes, uint64_t(alignment)) + rowBytes);
}

GLint webglAutoUnpackAlignmentFor(GLsizei width, GLenum format, GLenum type) {
    uint64_t bytesPerPixel = 1;
    if (isPacked16(type)) bytesPerPixel = 2;
    else if (format == GL_LUMINANCE_ALPHA) bytesPerPixel = 2;
    else if (format == GL_RGBA) bytesPerPixel = 4;
    else if (format == GL_RGB) bytesPerPixel = 3;
    // A width of 0 or less gives 0 row bytes, which ends in alignment 8. Six RGB pixels give 18
    // bytes and alignment 2.
    uint64_t rowBytes = bytesPerPixel * uint64_t(std::max(width, 0));
    if (rowBytes % 8 == 0) return 8;
    if (rowBytes % 4 == 0) return 4;
    if (rowBytes % 2 == 0) return 2;
    return 1;
}

void webglAutoUnpackAlignment(GLsizei width, GLenum format, GLenum type) {
    glStateCachePixelStorei(GL_UNPACK_ALIGNMENT, webglAutoUnpackAlignmentFor(width, format, type));
}

void webglPremultiplyPixels(const void* source, void* destination, GLenum format, GLsizei width,
                            GLsizei height) {
    if (!source || !destination || width <= 0 || height <= 0) return;
    // Tight rows have no padding between them, so the whole image is one run.
    premultiplyRun(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), format,
                   uint64_t(width) * uint64_t(height));
}

// Mirrors the conditions in webglUnpackPixelsInto; change both together, or an upload could skip a
// conversion it needs. A single row still counts as flipped.
bool webglUnpackChangesPixels(GLenum format, GLenum type) {
    bool flips = glStateCacheUnpackFlipY() && isFlippedFormat(format) && webglBytesPerPixel(format, type) != 0;
    bool premultiplies = glStateCacheUnpackPremultiplyAlpha() && type == GL_UNSIGNED_BYTE &&
                         isPremultipliedFormat(format);
    return flips || premultiplies;
}

void webglUnpackPixelsInto(GLenum format, GLenum type, GLsizei width, GLsizei height, GLint alignment,
                           const void* source, void* destination) {
    if (!source || !destination || width <= 0 || height <= 0) return;
    uint32_t bytesPerPixel = webglBytesPerPixel(format, type);
    if (bytesPerPixel == 0) return;
    // Any other alignment is taken as tight rows here, whereas webglUnpackImageSize answers -1 for
    // it.
    if (alignment != 2 && alignment != 4 && alignment != 8) alignment = 1;

    const uint64_t rowBytes = uint64_t(width) * bytesPerPixel;
    const uint64_t stride = alignUp(rowBytes, uint64_t(alignment));
    const uint64_t rows = uint64_t(height);
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    const bool flip = glStateCacheUnpackFlipY() && isFlippedFormat(format);
    const bool premultiply = glStateCacheUnpackPremultiplyAlpha() && type == GL_UNSIGNED_BYTE &&
                             isPremultipliedFormat(format);

    // In place, rows are swapped in pairs from the outside in: of 5 rows, 0 and 4 then 1 and 3
    // trade places, and row 2 stays. Without a flip nothing has to move.
    if (from == to) {
        if (flip) {
            for (uint64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
                std::swap_ranges(to + top * stride, to + top * stride + rowBytes, to + bottom * stride);
        }
    } else {
        // memcpy needs buffers that do not overlap. Only rowBytes are written per row, so padding
        // is left alone and the last row ends within the unpadded image size.
        for (uint64_t row = 0; row < rows; ++row) {
            uint64_t fromRow = flip ? rows - 1 - row : row;
            std::memcpy(to + row * stride, from + fromRow * stride, rowBytes);
        }
    }
    // Goes row by row so that padding bytes are never treated as pixels.
    if (premultiply) {
        for (uint64_t row = 0; row < rows; ++row)
            premultiplyRun(to + row * stride, to + row * stride, format, uint64_t(width));
    }
}

// Not repeatable: with the flags still on, a second call flips the rows back and multiplies by
// alpha again.
void webglFlipAndPremultiplyPixels(GLenum format, GLenum type, GLsizei width, GLsizei height, void* pixels) {
    webglUnpackPixelsInto(format, type, width, height, 1, pixels, pixels);
}
