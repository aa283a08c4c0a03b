/*
 * Reads PVR and DDS textures into a CompressedTexture: the payload behind the header plus a table
 * of level ranges. A reader checks the header, maps its format code to a PixelFormat, checks the
 * size limits, copies the payload and then walks the levels from the largest down, halving the
 * size and moving the offset on. The result is built in a local and moved to the caller's struct
 * at the end, so a failed read leaves that struct untouched. For PKM only the header is checked
 * and its size read.
 */
#include "engine/files/CompressedTexture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Configuration.h"
#include "engine/foundation/Log.h"

namespace engine {

namespace {

using PixelFormat = Image::PixelFormat;

constexpr size_t kPvrHeaderSize = 52;
constexpr uint32_t kPvrV3Version = 0x03525650;

// Built byte by byte, so the source may be unaligned and the host's byte order does not matter: 34
// 00 00 00 reads as 52. The casts come before the shifts, since a high byte shifted by 24 as an
// int could reach the sign bit.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
uint16_t be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

// How the levels of a source pixel type are laid out.
enum class BlockKind { Pixels, Pvrtc4, Pvrtc2, Etc1 };

struct PvrV2Format {
    uint32_t pixelType;
    PixelFormat format;
};

constexpr PvrV2Format kPvrV2Formats[] = {
    {0x10, PixelFormat::RGBA4444}, {0x11, PixelFormat::RGB5A1},  {0x12, PixelFormat::RGBA8888},
    {0x13, PixelFormat::RGB565},   {0x15, PixelFormat::RGB888},  {0x16, PixelFormat::I8},
    {0x17, PixelFormat::AI88},     {0x18, PixelFormat::PVRTC2A}, {0x19, PixelFormat::PVRTC4A},
    {0x1A, PixelFormat::BGRA8888}, {0x1B, PixelFormat::A8},
};

struct PvrV3Format {
    uint64_t pixelFormat;
    PixelFormat format;
};

constexpr PvrV3Format kPvrV3Formats[] = {
    {0, PixelFormat::PVRTC2},
    {1, PixelFormat::PVRTC2A},
    {2, PixelFormat::PVRTC4},
    {3, PixelFormat::PVRTC4A},
    {6, PixelFormat::ETC},
    {0x0808080861726762ULL, PixelFormat::BGRA8888},
    {0x0808080861626772ULL, PixelFormat::RGBA8888},
    {0x0404040461626772ULL, PixelFormat::RGBA4444},
    {0x0105050561626772ULL, PixelFormat::RGB5A1},
    {0x0005060500626772ULL, PixelFormat::RGB565},
    {0x0008080800626772ULL, PixelFormat::RGB888},
    {0x0000000800000061ULL, PixelFormat::A8},
    {0x000000080000006CULL, PixelFormat::I8},
    {0x000008080000616CULL, PixelFormat::AI88},
};

BlockKind blockKindOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A: return BlockKind::Pvrtc4;
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A: return BlockKind::Pvrtc2;
    case PixelFormat::ETC: return BlockKind::Etc1;
    default: return BlockKind::Pixels;
    }
}

// The level size as the upload counts it (at least 2 × 2 blocks), and the
// bytes the level really needs to be present.
struct LevelSize {
    uint64_t counted;
    uint64_t needed;
};

// The counted size is blocks times bytes per block, with each side raised to at least 2. At 4 bits
// a pixel an 8 × 8 Pvrtc4 level is 2 × 2 blocks of 16 * 4 / 8 = 8 bytes, 32 in all, and a 4 × 4
// level still counts 32. For raw pixels the minimum applies to pixels, so a 1 × 1 level of 32 bits
// counts 16 bytes.
LevelSize levelSize(BlockKind kind, uint64_t width, uint64_t height, uint64_t bpp) {
    uint64_t blockSize = 1, across = width, down = height;
    switch (kind) {
    case BlockKind::Pvrtc4: blockSize = 16, across = width / 4, down = height / 4; break;
    case BlockKind::Pvrtc2: blockSize = 32, across = width / 8, down = height / 4; break;
    case BlockKind::Etc1: blockSize = 16, across = width / 4, down = height / 4; break;
    case BlockKind::Pixels: break;
    }
    uint64_t counted = std::max<uint64_t>(across, 2) * std::max<uint64_t>(down, 2) * (blockSize * bpp / 8);
    // Raw pixels need just their own bits, rounded up to a byte, so a small last level stored
    // without padding is accepted: 1 × 1 at 32 bits needs 4 bytes though it counts 16. Block
    // formats get no such slack.
    uint64_t needed = kind == BlockKind::Pixels ? (width * height * bpp + 7) / 8 : counted;
    return {counted, needed};
}

bool copyPayload(const unsigned char* payload, size_t length, CompressedTexture* out) {
    // One byte is asked for when the payload is empty, because malloc(0) may answer null and that
    // would be taken for out of memory.
    out->data.reset(static_cast<unsigned char*>(std::malloc(length ? length : 1)));
    FAIL_IF(!out->data, false, "out of memory for %zu bytes of texture data", length);
    if (length)
        std::memcpy(out->data.get(), payload, length);
    out->length = length;
    return true;
}

// Records the next PVR level; false when it cannot be recorded safely.
bool addPvrLevel(CompressedTexture* out, BlockKind kind, uint64_t width, uint64_t height, uint64_t offset,
                 uint64_t* advance) {
    FAIL_IF(out->levelCount == Image::kMaxMipmaps, false, "PVR describes more than %d levels", Image::kMaxMipmaps);
    uint64_t bpp = Image::getPixelFormatInfo(out->format).bpp;
    LevelSize size = levelSize(kind, width, height, bpp);
    // This cannot wrap below zero: callers start at 0 and move on by the advance, which is capped
    // at what remained, so the offset stays within the length.
    uint64_t remaining = out->length - offset;
    FAIL_IF(size.needed > remaining, false, "PVR level %d needs %llu bytes, %llu remain", out->levelCount,
            (unsigned long long)size.needed, (unsigned long long)remaining);
    // The last level may be shorter than counted. For 4 × 4 RGBA8888 in 84 bytes the first levels
    // take 64 and 16, then the 1 × 1 level counts 16 but gets the 4 that remain.
    uint64_t length = std::min(size.counted, remaining);
    FAIL_IF(offset + length > uint64_t(INT_MAX), false, "PVR level beyond 2 GiB");
    out->levels[out->levelCount++] = {size_t(offset), size_t(length)};
    *advance = length;
    return true;
}

const PvrV2Format* findV2(uint32_t pixelType) {
    for (const auto& entry : kPvrV2Formats)
        if (entry.pixelType == pixelType)
            return &entry;
    return nullptr;
}

const PvrV3Format* findV3(uint64_t pixelFormat) {
    for (const auto& entry : kPvrV3Formats)
        if (entry.pixelFormat == pixelFormat)
            return &entry;
    return nullptr;
}

// A texture without a level table is uploaded whole from its data, which
// must then hold the full picture.
bool coversBaseLevel(const CompressedTexture& texture, BlockKind kind) {
    uint64_t bpp = Image::getPixelFormatInfo(texture.format).bpp;
    LevelSize size = levelSize(kind, uint64_t(texture.width), uint64_t(texture.height), bpp);
    FAIL_IF(size.needed > texture.length, false, "PVR without levels holds %zu bytes of %llu", texture.length,
            (unsigned long long)size.needed);
    return true;
}

// The length is checked first, so a true answer also means that the whole 52-byte header can be
// read.
bool hasPvrV2Tag(const unsigned char* data, size_t length) {
    return length >= kPvrHeaderSize && std::memcmp(data + 44, "PVR!", 4) == 0;
}

} // namespace

Image::TextureSupport Image::TextureSupport::fromConfiguration() {
    const Configuration* configuration = Configuration::getInstance();
    if (!configuration)
        return {};
    // The values are given by position, so their order must match the members of TextureSupport.
    return {configuration->supportsPVRTC(), configuration->supportsETC(), configuration->supportsBGRA8888()};
}

PixelFormat deviceSupportedPixelFormat(PixelFormat format, const Image::TextureSupport& support) {
    switch (format) {
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A: return support.pvrtc ? format : PixelFormat::NONE;
    case PixelFormat::ETC: return support.etc ? format : PixelFormat::NONE;
    default: return format;
    }
}

bool readPvrV2(const unsigned char* data, size_t length, const Image::Limits& limits,
               const Image::TextureSupport& support, CompressedTexture* out) {
    FAIL_IF(!hasPvrV2Tag(data, length), false, "no PVR! tag");
    // Only the low byte of this word selects the format; the bits above it are ignored, so 0x8012
    // reads as type 0x12.
    uint32_t pixelType = le32(data + 16) & 0xFF;
    const PvrV2Format* entry = findV2(pixelType);
    FAIL_IF(!entry, false, "unknown PVR v2 pixel type 0x%02x", pixelType);
    PixelFormat format = deviceSupportedPixelFormat(entry->format, support);
    FAIL_IF(format == PixelFormat::NONE, false, "the GPU cannot take PVR pixel type 0x%02x", pixelType);
    uint32_t height = le32(data + 4), width = le32(data + 8);
    FAIL_IF(!limits.accepts(width, height), false, "PVR of %ux%u is beyond the size limit", width, height);
    uint32_t headerDataLength = le32(data + 20);

    CompressedTexture texture;
    texture.format = format;
    texture.width = int(width);
    texture.height = int(height);
    if (!copyPayload(data + kPvrHeaderSize, length - kPvrHeaderSize, &texture))
        return false;
    BlockKind kind = blockKindOf(entry->format);
    // A data length of 0 means that no level table is built and the whole payload serves as the
    // one picture.
    if (headerDataLength < 1 && !coversBaseLevel(texture, kind))
        return false;
    if (headerDataLength >= 1) {
        FAIL_IF(format == PixelFormat::BGRA8888 && !support.bgra8888, false, "the GPU cannot take BGRA8888");
        FAIL_IF(headerDataLength > texture.length, false, "PVR data length %u is beyond the %zu bytes present",
                headerDataLength, texture.length);
        uint64_t offset = 0, w = width, h = height;
        // The number of levels follows from the data length. An 8 × 8 PVRTC4 picture of 96 bytes
        // gives levels at 0, 32 and 64, as each of them counts 32 bytes. Too many levels fail in
        // addPvrLevel, which bounds the loop.
        while (offset < headerDataLength) {
            uint64_t advance = 0;
            if (!addPvrLevel(&texture, kind, w, h, offset, &advance))
                return false;
            offset += advance;
            w = std::max<uint64_t>(w / 2, 1);
            h = std::max<uint64_t>(h / 2, 1);
        }
    }
    *out = std::move(texture);
    return true;
}

bool readPvrV3(const unsigned char* data, size_t length, const Image::Limits& limits,
               const Image::TextureSupport& support, CompressedTexture* out) {
    FAIL_IF(length < kPvrHeaderSize || le32(data) != kPvrV3Version, false, "not a PVR v3 header");
    uint64_t pixelFormat = le64(data + 8);
    const PvrV3Format* entry = findV3(pixelFormat);
    FAIL_IF(!entry, false, "unknown PVR v3 pixel format 0x%llx", (unsigned long long)pixelFormat);
    FAIL_IF(entry->format == PixelFormat::BGRA8888 && !support.bgra8888, false, "the GPU cannot take BGRA8888");
    PixelFormat format = deviceSupportedPixelFormat(entry->format, support);
    FAIL_IF(format == PixelFormat::NONE, false, "the GPU cannot take PVR v3 pixel format %llu",
            (unsigned long long)pixelFormat);
    uint32_t height = le32(data + 24), width = le32(data + 28);
    FAIL_IF(!limits.accepts(width, height), false, "PVR of %ux%u is beyond the size limit", width, height);
    // Kept in 64 bits so that adding the header size to a length near 4 GiB cannot wrap and pass
    // the check on a 32-bit build.
    uint64_t metadataLength = le32(data + 48);
    FAIL_IF(kPvrHeaderSize + metadataLength > length, false, "PVR metadata of %llu bytes is beyond the file",
            (unsigned long long)metadataLength);
    uint32_t levelCount = le32(data + 44);
    FAIL_IF(levelCount > uint32_t(Image::kMaxMipmaps), false, "PVR claims %u levels", levelCount);

    CompressedTexture texture;
    texture.format = format;
    texture.width = int(width);
    texture.height = int(height);
    texture.premultiplied = (le32(data + 4) & 0x02) != 0;
    size_t start = kPvrHeaderSize + size_t(metadataLength);
    if (!copyPayload(data + start, length - start, &texture))
        return false;
    BlockKind kind = blockKindOf(entry->format);
    if (levelCount == 0 && !coversBaseLevel(texture, kind))
        return false;
    uint64_t offset = 0, w = width, h = height;
    for (uint32_t i = 0; i < levelCount; ++i) {
        uint64_t advance = 0;
        if (!addPvrLevel(&texture, kind, w, h, offset, &advance))
            return false;
        offset += advance;
        w = std::max<uint64_t>(w / 2, 1);
        h = std::max<uint64_t>(h / 2, 1);
    }
    *out = std::move(texture);
    return true;
}

// A failed try at version 2 leaves the caller's struct alone, so version 3 can start afresh. When
// the tag is there but the first word is not version 3, the first failure is final and the version
// 3 reader does not log a second one.
bool readPvr(const unsigned char* data, size_t length, const Image::Limits& limits,
             const Image::TextureSupport& support, CompressedTexture* out) {
    if (hasPvrV2Tag(data, length)) {
        if (readPvrV2(data, length, limits, support, out))
            return true;
        if (le32(data) != kPvrV3Version)
            return false;
    }
    return readPvrV3(data, length, limits, support, out);
}

// The padded size may exceed the real one by at most 3: a width of 5 accepts 5 to 8. The 16-bit
// values are widened to 32 bits, so adding 4 to 65535 cannot wrap.
bool isPkm(const unsigned char* data, size_t length) {
    if (length < kPkmHeaderSize || std::memcmp(data, "PKM 10", 6) != 0)
        return false;
    uint16_t type = be16(data + 6);
    uint32_t paddedWidth = be16(data + 8), paddedHeight = be16(data + 10);
    uint32_t width = be16(data + 12), height = be16(data + 14);
    return type == 0 && paddedWidth >= width && paddedWidth < width + 4 && paddedHeight >= height &&
           paddedHeight < height + 4;
}

uint16_t pkmWidth(const unsigned char* header) { return be16(header + 12); }
uint16_t pkmHeight(const unsigned char* header) { return be16(header + 14); }

bool readDds(const unsigned char* data, size_t length, const Image::Limits& limits, CompressedTexture* out) {
    FAIL_IF(length < kDdsHeaderSize, false, "DDS of %zu bytes is shorter than its header", length);
    uint32_t height = le32(data + 12), width = le32(data + 16);
    // A stored count of 0 is taken as one level, the base picture.
    uint32_t levelCount = std::max<uint32_t>(le32(data + 28), 1);
    FAIL_IF(levelCount > uint32_t(Image::kMaxMipmaps), false, "DDS claims %u levels", levelCount);
    PixelFormat format;
    uint64_t blockBytes;
    if (std::memcmp(data + 84, "DXT1", 4) == 0)
        format = PixelFormat::S3TC_DXT1, blockBytes = 8;
    else if (std::memcmp(data + 84, "DXT3", 4) == 0)
        format = PixelFormat::S3TC_DXT3, blockBytes = 16;
    else if (std::memcmp(data + 84, "DXT5", 4) == 0)
        format = PixelFormat::S3TC_DXT5, blockBytes = 16;
    else
        FAIL_IF(true, false, "DDS pixel format %08x is not DXT1, DXT3 or DXT5", le32(data + 84));
    FAIL_IF(!limits.accepts(width, height), false, "DDS of %ux%u is beyond the size limit", width, height);

    CompressedTexture texture;
    texture.format = format;
    texture.width = int(width);
    texture.height = int(height);
    if (!copyPayload(data + kDdsHeaderSize, length - kDdsHeaderSize, &texture))
        return false;
    uint64_t offset = 0, w = width, h = height;
    for (uint32_t i = 0; i < levelCount; ++i) {
        // Halving a long picture can bring one side to 0 while the other still shrinks; that side
        // counts as 1 until both are done.
        w = std::max<uint64_t>(w, 1);
        h = std::max<uint64_t>(h, 1);
        // Sides round up to whole 4 × 4 blocks. DXT1 at 8 × 4 is 2 × 1 blocks, 16 bytes; then 4 ×
        // 2, 2 × 1 and 1 × 1 take one block of 8 bytes each, so the offsets are 0, 16, 24 and 32.
        uint64_t levelLength = (w + 3) / 4 * ((h + 3) / 4) * blockBytes;
        FAIL_IF(offset + levelLength > texture.length, false, "DDS level %u needs %llu bytes past offset %llu of %zu",
                i, (unsigned long long)levelLength, (unsigned long long)offset, texture.length);
        FAIL_IF(offset + levelLength > uint64_t(INT_MAX), false, "DDS level beyond 2 GiB");
        texture.levels[texture.levelCount++] = {size_t(offset), size_t(levelLength)};
        // After the 1 × 1 level nothing smaller exists, so further levels claimed by the header
        // are dropped without failing: 4 × 4 with a count of 10 records 3.
        if (w / 2 == 0 && h / 2 == 0)
            break;
        w /= 2;
        h /= 2;
        offset += levelLength;
    }
    *out = std::move(texture);
    return true;
}

} // namespace engine
