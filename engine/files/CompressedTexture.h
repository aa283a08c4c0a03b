#pragma once
// Readers of GPU texture containers: PVR (version 2 and 3 headers), PKM
// (ETC1) and DDS (S3TC). The payload is copied as stored, never
// decompressed; the reader names the GL format and lists the mipmap levels.
// Any thread; the format tables are built before main and only read.
//
// Headers are untrusted: every size is checked in 64-bit arithmetic against
// the data, levels are bounded to Image::kMaxMipmaps and each level must lie
// within the data. A compressed format the GPU cannot take fails the read
// instead of being relabelled as raw pixels.

#include <cstddef>
#include <cstdint>

#include "engine/files/Image.h"

namespace engine {

struct CompressedTexture {
    struct Level {
        size_t offset = 0;
        size_t length = 0;
    };

    Image::PixelBuffer data;
    size_t length = 0;
    int width = 0;
    int height = 0;
    Image::PixelFormat format = Image::PixelFormat::NONE;
    bool premultiplied = false;
    int levelCount = 0;
    Level levels[Image::kMaxMipmaps];
};

// The format this device uploads for `format`: PVRTC only with PVRTC support,
// ETC only with ETC support (NONE when unsupported); others unchanged.
Image::PixelFormat deviceSupportedPixelFormat(Image::PixelFormat format, const Image::TextureSupport& support);

// Version 2 first, then version 3. False (one log line) on failure.
bool readPvr(const unsigned char* data, size_t length, const Image::Limits& limits,
             const Image::TextureSupport& support, CompressedTexture* out);
bool readPvrV2(const unsigned char* data, size_t length, const Image::Limits& limits,
               const Image::TextureSupport& support, CompressedTexture* out);
bool readPvrV3(const unsigned char* data, size_t length, const Image::Limits& limits,
               const Image::TextureSupport& support, CompressedTexture* out);

inline constexpr size_t kPkmHeaderSize = 16;
// A valid PKM (ETC1 RGB, version "10") header; false for fewer than 16 bytes.
bool isPkm(const unsigned char* data, size_t length);
// The big-endian width and height at offsets 12 and 14; the header must be there.
uint16_t pkmWidth(const unsigned char* header);
uint16_t pkmHeight(const unsigned char* header);

inline constexpr size_t kDdsHeaderSize = 128;
// DXT1, DXT3 or DXT5; any other code, a short file or levels past the data fail.
bool readDds(const unsigned char* data, size_t length, const Image::Limits& limits, CompressedTexture* out);

} // namespace engine
