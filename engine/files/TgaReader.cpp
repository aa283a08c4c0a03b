/*
 * Turns a TGA image held in memory into a pixel buffer. Loading reads the header into a
 * TgaImageInfo, rejects types, depths and sizes it cannot take, allocates the buffer, fills it by
 * a straight copy or by expanding run-length packets, and reverses the rows when the header marks
 * them as top first. The steps share that one struct and must run in this order: the pixel readers
 * and the flip check neither the depth nor the allocation themselves.
 */
#include "engine/files/TgaReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"

namespace engine {

namespace {

constexpr size_t kTgaHeaderSize = 18;

// Low byte first: 0x80 0x02 gives 0x0280, which is 640. Reading bytes singly also works at odd
// offsets, such as 5 in the header.
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// Needs at least 3 bytes a pixel, which both callers check; a fourth byte stays in place.
void swapRedBlue(unsigned char* pixels, size_t count, size_t bytesPerPixel) {
    for (size_t i = 0; i < count; ++i, pixels += bytesPerPixel)
        std::swap(pixels[0], pixels[2]);
}

// Needs imageData zeroed and large enough for the whole picture, and a depth of at least 8, since
// the raw branch divides by bytesPerPixel.
void readRunLengthPixels(const unsigned char* data, size_t length, TgaImageInfo* info) {
    size_t bytesPerPixel = info->pixelDepth / 8;
    size_t total = size_t(info->width) * info->height;
    unsigned char* out = info->imageData.get();
    size_t position = info->pixelOffset;
    size_t done = 0;
    // A file that ends early keeps the pixels read so far; the rest stay zero.
    while (done < total && position < length) {
        unsigned char packet = data[position++];
        // The low seven bits hold the count less one: 0x83 repeats the next pixel 4 times, 0x03
        // copies 4 stored pixels. The clamp keeps a packet that runs past the picture inside
        // imageData.
        size_t count = std::min<size_t>((packet & 0x7F) + 1, total - done);
        if (packet & 0x80) {
            if (bytesPerPixel > length - position)
                break;
            const unsigned char* pixel = data + position;
            position += bytesPerPixel;
            for (size_t i = 0; i < count; ++i, out += bytesPerPixel)
                std::memcpy(out, pixel, bytesPerPixel);
        } else {
            // Only whole pixels are taken: with 10 bytes left at 3 bytes a pixel, a packet of 5
            // yields 3 and ends the loop.
            size_t available = (length - position) / bytesPerPixel;
            size_t copied = std::min(count, available);
            std::memcpy(out, data + position, copied * bytesPerPixel);
            position += copied * bytesPerPixel;
            out += copied * bytesPerPixel;
            if (copied < count) {
                done += copied;
                break;
            }
        }
        done += count;
    }
    if (bytesPerPixel >= 3)
        swapRedBlue(info->imageData.get(), total, bytesPerPixel);
}

} // namespace

bool readTgaHeader(const unsigned char* data, size_t length, TgaImageInfo* info) {
    if (length < 3)
        return false;
    // Stored before the full length check, so a buffer of 3 to 17 bytes fails but still reports
    // its type.
    info->type = data[2];
    if (length < kTgaHeaderSize)
        return false;
    info->width = le16(data + 12);
    info->height = le16(data + 14);
    info->pixelDepth = data[16];
    // Bit 5 set means the file stores its top row first, the reverse of the order handed out.
    info->flipped = (data[17] & 0x20) != 0;
    // The ID field and any colour map come before the pixels.
    size_t colourMapBytes = data[1] ? size_t(le16(data + 5)) * ((data[7] + 7u) / 8) : 0;
    // An ID of 10 bytes and a map of 256 entries at 24 bits give 18 + 10 + 768 = 796. The offset
    // may lie beyond the buffer; the pixel readers compare it with length.
    info->pixelOffset = kTgaHeaderSize + data[0] + colourMapBytes;
    return true;
}

bool readTgaPixels(const unsigned char* data, size_t length, TgaImageInfo* info) {
    size_t bytesPerPixel = info->pixelDepth / 8;
    size_t total = size_t(info->width) * info->height;
    size_t size = total * bytesPerPixel;
    // The offset is tested first, because length - pixelOffset would otherwise wrap round and let
    // an oversized copy through.
    if (info->pixelOffset > length || size > length - info->pixelOffset)
        return false;
    std::memcpy(info->imageData.get(), data + info->pixelOffset, size);
    if (bytesPerPixel >= 3)
        swapRedBlue(info->imageData.get(), total, bytesPerPixel);
    return true;
}

bool flipTgaRows(TgaImageInfo* info) {
    size_t rowBytes = size_t(info->width) * (info->pixelDepth / 8);
    // At least one byte is requested, so a null row means lack of memory even when rows are empty.
    Image::PixelBuffer row(static_cast<unsigned char*>(std::malloc(rowBytes ? rowBytes : 1)));
    if (!row)
        return false;
    unsigned char* pixels = info->imageData.get();
    // A height of 5 swaps rows 0 and 4, then 1 and 3; the middle row stays.
    for (size_t i = 0; i < info->height / 2u; ++i) {
        unsigned char* top = pixels + i * rowBytes;
        unsigned char* bottom = pixels + (info->height - 1 - i) * rowBytes;
        std::memcpy(row.get(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row.get(), rowBytes);
    }
    info->flipped = false;
    return true;
}

std::unique_ptr<TgaImageInfo> loadTgaFromBuffer(const unsigned char* data, size_t length,
                                                const Image::Limits& limits) {
    if (!data)
        return nullptr;
    auto info = std::make_unique<TgaImageInfo>();
    // A failure still hands back the header fields read so far, but no pixels. This moves info
    // out, so its result must be returned at once.
    auto fail = [&](TgaStatus status) {
        info->status = status;
        info->imageData.reset();
        return std::move(info);
    };
    if (!readTgaHeader(data, length, info.get()))
        return fail(TgaStatus::BadHeaderOrMemory);
    if (info->type == 1)
        return fail(TgaStatus::ColourMapped);
    if (info->type != 2 && info->type != 3 && info->type != 10)
        return fail(TgaStatus::UnsupportedType);
    uint8_t depth = info->pixelDepth;
    // From here bytesPerPixel is 1 to 4, never the zero that would break the division in
    // readRunLengthPixels.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return fail(TgaStatus::UnsupportedType);
    if (!limits.accepts(info->width, info->height))
        return fail(TgaStatus::BadHeaderOrMemory);

    // Without the cast, width * height would be an int product, which 65535 × 65535 overflows.
    size_t size = size_t(info->width) * info->height * (depth / 8);
    // Zeroed, so that pixels a short run-length file never reaches are not stale heap.
    info->imageData.reset(static_cast<unsigned char*>(info->type == 10 ? std::calloc(size, 1) : std::malloc(size)));
    if (!info->imageData)
        return fail(TgaStatus::BadHeaderOrMemory);
    if (info->type == 10)
        readRunLengthPixels(data, length, info.get());
    else if (!readTgaPixels(data, length, info.get()))
        return fail(TgaStatus::PixelsTooShort);
    if (info->flipped && !flipTgaRows(info.get()))
        return fail(TgaStatus::BadHeaderOrMemory);
    info->status = TgaStatus::Ok;
    return info;
}

} // namespace engine
