/*
 * Fills an image's buffer, size, format and mipmap table from encoded or raw bytes, and encodes
 * the pixels again for saving. A load strips at most one CCZ or gzip wrapper, picks a decoder by
 * signature, and moves the decoder's result into the members. PVR, TGA and library-decoded
 * pictures then pass a last step that widens RGB to RGBA when asked. The limits, texture support
 * and RGB setting are read during the load, so they must be set first. The size estimate works on
 * headers alone and needs no instance.
 */
#include "engine/files/Image.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/files/AtomicFile.h"
#include "engine/files/CompressedTexture.h"
#include "engine/files/FileUtils.h"
#include "engine/files/ImageDecoders.h"
#include "engine/files/TgaReader.h"
#include "engine/foundation/Ccz.h"
#include "engine/foundation/Inflate.h"
#include "engine/foundation/Log.h"

namespace engine {

namespace {

using PixelFormat = Image::PixelFormat;

// Fills the format and type columns of the compressed rows, because a compressed upload is
// described by its internal format alone.
constexpr uint32_t kNoValue = 0xFFFFFFFF;

// GL enums of the upload parameters.
constexpr uint32_t GL_UNSIGNED_BYTE = 0x1401, GL_ALPHA = 0x1906, GL_RGB = 0x1907, GL_RGBA = 0x1908,
                   GL_LUMINANCE = 0x1909, GL_LUMINANCE_ALPHA = 0x190A, GL_BGRA = 0x80E1,
                   GL_UNSIGNED_SHORT_4_4_4_4 = 0x8033, GL_UNSIGNED_SHORT_5_5_5_1 = 0x8034,
                   GL_UNSIGNED_SHORT_5_6_5 = 0x8363;

// Columns are internal format, format, type, bits per pixel, compressed, alpha. A new PixelFormat
// needs a row here, or its lookup answers zero bits per pixel.
const Image::PixelFormatInfoMap kPixelFormatInfoMap = {
    {PixelFormat::BGRA8888, {GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE, 32, false, true}},
    {PixelFormat::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
    {PixelFormat::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
    {PixelFormat::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
    {PixelFormat::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
    {PixelFormat::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
    {PixelFormat::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
    {PixelFormat::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
    {PixelFormat::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
    {PixelFormat::PVRTC4, {0x8C00, kNoValue, kNoValue, 4, true, false}},
    {PixelFormat::PVRTC4A, {0x8C02, kNoValue, kNoValue, 4, true, true}},
    {PixelFormat::PVRTC2, {0x8C01, kNoValue, kNoValue, 2, true, false}},
    {PixelFormat::PVRTC2A, {0x8C03, kNoValue, kNoValue, 2, true, true}},
    // Rows for the DDS and ETC formats, so that a DDS image can be uploaded
    // with glCompressedTexImage2D like the PVRTC ones.
    {PixelFormat::ETC, {0x8D64, kNoValue, kNoValue, 4, true, false}},
    {PixelFormat::S3TC_DXT1, {0x83F1, kNoValue, kNoValue, 4, true, true}},
    {PixelFormat::S3TC_DXT3, {0x83F2, kNoValue, kNoValue, 8, true, true}},
    {PixelFormat::S3TC_DXT5, {0x83F3, kNoValue, kNoValue, 8, true, true}},
};

// Has static storage because getPixelFormatInfo returns a reference to it.
constexpr Image::PixelFormatInfo kNoPixelFormatInfo = {0, 0, 0, 0, false, false};

constexpr unsigned char kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

bool startsWith(const unsigned char* data, size_t length, const void* prefix, size_t prefixLength) {
    // The length test comes first, so memcmp does not read past the end of short data.
    return length >= prefixLength && std::memcmp(data, prefix, prefixLength) == 0;
}

// PNG stores straight alpha.
void unpremultiply(unsigned char* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        unsigned alpha = pixels[3];
        // Alpha 0 would divide by zero and has no colour to recover; at 255 the stored colour is
        // already the straight one.
        if (alpha == 0 || alpha == 255)
            continue;
        // Adding half of alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // The cap catches a colour above its alpha: 200 at alpha 100 would give 510 and becomes
        // 255.
        for (int c = 0; c < 3; ++c)
            pixels[c] = static_cast<unsigned char>(std::min(255u, (pixels[c] * 255u + alpha / 2) / alpha));
    }
}

} // namespace

// Must stay free(), since widenRgbInPlace grows the same memory with realloc.
void Image::FreeDeleter::operator()(unsigned char* p) const { std::free(p); }

Image::Image() = default;

Image::~Image() = default;

const Image::PixelFormatInfoMap& Image::getPixelFormatInfoMap() { return kPixelFormatInfoMap; }

const Image::PixelFormatInfo& Image::getPixelFormatInfo(PixelFormat format) {
    auto it = kPixelFormatInfoMap.find(format);
    return it == kPixelFormatInfoMap.end() ? kNoPixelFormatInfo : it->second;
}

const Image::PixelFormatInfo& Image::getPixelFormatInfo() const { return getPixelFormatInfo(_renderFormat); }

bool Image::initWithImageFile(const std::string& path) {
    // Stored before the read, so the requested path can be queried even after a failed load.
    _filePath = path;
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    FAIL_IF(data.isNull(), false, "cannot read image %s", path.c_str());
    return initWithImageData(data.getBytes(), data.getSize());
}

bool Image::initWithImageData(const unsigned char* data, int64_t dataLen) {
    // Must precede the cast below, which would turn a negative length into a huge one.
    FAIL_IF(!data || dataLen < 1, false, "no image data");
    size_t length = static_cast<size_t>(dataLen);
    // Nothing a wrapper holds may pass what the largest picture could need.
    size_t inflateCap = std::min<uint64_t>(kInflateOutputCap, uint64_t(_limits.maxWidth) * _limits.maxHeight * 4 + 65536);

    // Owns the inflated bytes until decode returns, as the decoders read straight from them.
    PixelBuffer unpacked;
    if (isCczBuffer(data, length)) {
        // An enciphered container is deciphered in place: work on a copy.
        PixelBuffer copy(static_cast<unsigned char*>(std::malloc(length)));
        FAIL_IF(!copy, false, "out of memory for a %zu-byte CCZ file", length);
        std::memcpy(copy.get(), data, length);
        unsigned char* out = nullptr;
        int64_t inflated = inflateCczBuffer(copy.get(), length, &out, inflateCap);
        // Ownership is taken before the result is checked, so a buffer delivered along with an
        // error is freed too.
        unpacked.reset(out);
        FAIL_IF(inflated < 0 || !out, false, "CCZ image data does not inflate");
        // Goes to decode and not back to initWithImageData, so a wrapper inside a wrapper is not
        // unpacked.
        return decode(unpacked.get(), static_cast<size_t>(inflated));
    }
    if (hasGzipMagic(data, length)) {
        unsigned char* out = nullptr;
        size_t inflated = inflateToBuffer(data, length, &out, inflateCap);
        unpacked.reset(out);
        // Zero means failure here, while the CCZ call above signals it with a negative number.
        FAIL_IF(inflated == 0 || !out, false, "gzip image data does not inflate");
        return decode(unpacked.get(), inflated);
    }
    return decode(data, length);
}

Image::Format Image::detectFormat(const unsigned char* data, size_t length) {
    // In this function the minimum lengths also keep the reads at fixed offsets inside the data,
    // such as bytes 8 to 11 for WebP and 44 to 47 for PVR.
    if (length >= 9 && startsWith(data, length, kPngSignature, sizeof kPngSignature))
        return Format::PNG;
    if (length >= 5 && data[0] == 0xFF && data[1] == 0xD8)
        return Format::JPG;
    if (length >= 5 && (startsWith(data, length, "II*\0", 4) || startsWith(data, length, "MM\0*", 4)))
        return Format::TIFF;
    // RIFF is a container shared with other kinds of file, so the tag at byte 8 has to match as
    // well.
    if (length >= 13 && startsWith(data, length, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0)
        return Format::WEBP;
    // Accepts both header layouts: one carries its tag at byte 44, the other at the very start.
    if (length >= 52 && (std::memcmp(data + 44, "PVR!", 4) == 0 || startsWith(data, length, "PVR\3", 4)))
        return Format::PVR;
    if (isPkm(data, length))
        return Format::ETC;
    if (startsWith(data, length, "DDS", 3))
        return Format::S3TC;
    // TGA has no leading signature, so decode tries unknown data as TGA, and initWithTGAData
    // corrects the file type once that succeeds.
    return Format::UNKNOWN;
}

bool Image::decode(const unsigned char* data, size_t length) {
    _fileType = detectFormat(data, length);
    // The four library decoders share this signature and one path for storing the result; the
    // other formats fill the members themselves and return from the switch.
    bool (*decoder)(const unsigned char*, size_t, const imagecodec::DecodeOptions&, imagecodec::DecodedImage*) = nullptr;
    switch (_fileType) {
    case Format::JPG: decoder = imagecodec::decodeJpeg; break;
    case Format::PNG: decoder = imagecodec::decodePng; break;
    case Format::TIFF: decoder = imagecodec::decodeTiff; break;
    case Format::WEBP: decoder = imagecodec::decodeWebp; break;
    case Format::PVR: return initWithPVRData(data, length) && finishDecode();
    case Format::ETC: return initWithETCData(data, length);
    case Format::S3TC: return initWithS3TCData(data, length);
    default: return initWithTGAData(data, length) && finishDecode();
    }
    imagecodec::DecodedImage decoded;
    // On failure the pixel fields keep their earlier values; only the file type has changed by
    // then.
    if (!decoder(data, length, {_limits, _rgbAsRgba}, &decoded))
        return false;
    _data = std::move(decoded.pixels);
    _dataLen = static_cast<int64_t>(decoded.length);
    _width = decoded.width;
    _height = decoded.height;
    _renderFormat = decoded.format;
    _hasPremultipliedAlpha = decoded.premultiplied;
    return finishDecode();
}

// The tests short-circuit, so widening runs only when it was requested and the result is still
// RGB888. Decoders that already wrote RGBA8888 pass through.
bool Image::finishDecode() { return !_rgbAsRgba || _renderFormat != PixelFormat::RGB888 || widenRgbInPlace(); }

// Three bytes a pixel become four, back to front in the grown buffer: each
// pixel's new place is at or after its old one, so nothing is read after it
// was overwritten. A large buffer grows by remapping, without a copy.
bool Image::widenRgbInPlace() {
    // Finds the end of the last byte in use, which may lie in a smaller mipmap level. A 4×4
    // picture takes 48 bytes; a 2×2 level of 12 bytes at offset 48 raises this to 60, so 20 pixels
    // are widened into 80 bytes.
    uint64_t used = uint64_t(_width) * uint64_t(_height) * 3;
    for (int i = 0; i < _numberOfMipmaps; ++i) {
        // Whole pixels make the scaling by 4/3 below exact: offset 48 becomes 64 and length 12
        // becomes 16.
        FAIL_IF(_mipmaps[i].offset % 3 != 0 || _mipmaps[i].len % 3 != 0, false,
                "RGB mipmap level %d is not whole pixels", i);
        used = std::max<uint64_t>(used, uint64_t(_mipmaps[i].offset) + uint64_t(_mipmaps[i].len));
    }
    FAIL_IF(!_data || _dataLen < 0 || used > uint64_t(_dataLen), false, "RGB image of %dx%d holds only %lld bytes",
            _width, _height, (long long)_dataLen);
    const size_t pixelCount = size_t(used / 3);
    // Asks for at least one byte, because realloc with size 0 may free the block and return null.
    // When realloc fails, the old block is still valid and still owned by _data.
    auto* grown = static_cast<unsigned char*>(std::realloc(_data.get(), pixelCount * 4 ? pixelCount * 4 : 1));
    FAIL_IF(!grown, false, "out of memory widening a %dx%d image", _width, _height);
    (void)_data.release();
    // The release above gives up the old pointer without freeing it, since realloc has already
    // consumed that block; reset alone would free it a second time.
    _data.reset(grown);
    for (size_t i = pixelCount; i-- > 0;) {
        const unsigned char* in = grown + i * 3;
        unsigned char* out = grown + i * 4;
        // All three bytes are read before any is written, because the ranges overlap near the
        // start: pixel 1 is read from bytes 3 to 5 and written to bytes 4 to 7.
        const unsigned char r = in[0], g = in[1], b = in[2];
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = 255;
    }
    for (int i = 0; i < _numberOfMipmaps; ++i) {
        _mipmaps[i].offset = _mipmaps[i].offset / 3 * 4;
        _mipmaps[i].len = _mipmaps[i].len / 3 * 4;
        // Rebuilt from the offset, as realloc may have moved the buffer.
        _mipmaps[i].address = grown + _mipmaps[i].offset;
    }
    _dataLen = static_cast<int64_t>(pixelCount * 4);
    _renderFormat = PixelFormat::RGBA8888;
    return true;
}

namespace {

// These four assemble values byte by byte, so neither alignment nor host byte order matters. The
// bytes 0x12 0x34 read as 0x1234 through be16 and 0x3412 through le16. The caller must make sure
// that two or four bytes are there.
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const unsigned char* p) { return le16(p + 2) << 16 | le16(p); }

// Width × height of a JPEG from its first frame header; 0 when there is none.
uint64_t jpegPixelCount(const unsigned char* data, size_t length) {
    // Skips the two-byte start-of-image marker.
    size_t i = 2;
    while (i + 4 <= length) {
        if (data[i] != 0xFF)
            return 0;
        const unsigned char marker = data[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // These markers stand alone with no length field, so only their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;
            continue;
        }
        // C4, C8 and CC lie within the frame range but do not begin a frame: they are the Huffman
        // table, a reserved code and the arithmetic coding table.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // Marker, segment length and sample precision take five bytes; height follows at 5 and
        // width at 7, so nine bytes must be present.
        if (frame)
            return i + 9 <= length ? uint64_t(be16(data + i + 5)) * be16(data + i + 7) : 0;
        // The segment length counts its own two bytes but not the marker: a length of 16 moves on
        // by 18. Even a length of 0 advances by 2, so the loop ends.
        i += 2 + be16(data + i + 2);
    }
    return 0;
}

} // namespace

uint64_t Image::decodedSizeBound(const unsigned char* data, size_t length, const Limits& limits) {
    const uint64_t largest = uint64_t(limits.maxWidth) * limits.maxHeight * 4;
    if (!data || length == 0)
        return 0;
    // Anything that is not raster pixels (texture containers, odd files)
    // delivers at most its own bytes, widened when they are RGB.
    const uint64_t asIs = uint64_t(length) / 3 * 4 + 4;
    uint64_t bound = asIs;
    if (isCczBuffer(data, length)) {
        // The big-endian length at byte 12 is used only when the fourth byte is '!'; any other CCZ
        // header gets the largest picture.
        bound = data[3] == '!' ? uint64_t(be32(data + 12)) / 3 * 4 + 4 : largest;
    } else if (hasGzipMagic(data, length) && length >= 18) {
        // The last four bytes of a gzip file hold the unpacked length, little-endian. A complete
        // file has at least a 10-byte header and an 8-byte trailer, hence the 18.
        bound = uint64_t(le32(data + length - 4)) / 3 * 4 + 4;
    } else {
        switch (detectFormat(data, length)) {
        case Format::PNG: bound = length >= 24 ? uint64_t(be32(data + 16)) * be32(data + 20) * 4 : asIs; break;
        // A JPEG without a readable frame header gives 0 here, which the last line raises to 1.
        case Format::JPG: bound = jpegPixelCount(data, length) * 4; break;
        case Format::WEBP: {
            int width = 0, height = 0;
            bound = imagecodec::webpSize(data, length, &width, &height) ? uint64_t(width) * uint64_t(height) * 4 : asIs;
            break;
        }
        case Format::TIFF: {
            uint32_t width = 0, height = 0;
            bound = imagecodec::tiffSize(data, length, &width, &height) ? uint64_t(width) * height * 4 : asIs;
            break;
        }
        case Format::UNKNOWN: // TGA
            // TGA keeps width at byte 12 and height at byte 14 of its 18-byte header. Since any
            // unrecognised data lands here, the result does not drop below the file's own widened
            // length.
            bound = length >= 18 ? std::max(asIs, uint64_t(le16(data + 12)) * le16(data + 14) * 4) : asIs;
            break;
        // PVR, PKM and DDS data keep the bound taken from their own length.
        default: break;
        }
    }
    // The lower end of 1 keeps 0 for missing or empty input. The upper end is the largest
    // permitted picture, or the widened file length if that is greater.
    return std::min(std::max<uint64_t>(bound, 1), std::max(largest, asIs));
}

Image::TextureSupport Image::textureSupport() const {
    // Without an explicit setting the configuration is asked on each call, and the answer is not
    // stored.
    return _textureSupport ? *_textureSupport : TextureSupport::fromConfiguration();
}

bool Image::initWithPVRData(const unsigned char* data, size_t length) {
    CompressedTexture texture;
    // The members change only after the whole container has been read, so a failure leaves them as
    // they were. readDds below is used the same way, but is not given the texture support.
    if (!readPvr(data, length, _limits, textureSupport(), &texture))
        return false;
    adoptTexture(std::move(texture));
    return true;
}

bool Image::initWithETCData(const unsigned char* data, size_t length) {
    if (isPkm(data, length)) {
        // The size is recorded although the call always answers false, so width and height can
        // still be queried afterwards.
        _width = pkmWidth(data);
        _height = pkmHeight(data);
    }
    FAIL_IF(true, false, "ETC1 (PKM) textures are not decoded on this platform");
}

bool Image::initWithS3TCData(const unsigned char* data, size_t length) {
    CompressedTexture texture;
    if (!readDds(data, length, _limits, &texture))
        return false;
    adoptTexture(std::move(texture));
    return true;
}

void Image::adoptTexture(CompressedTexture&& texture) {
    // Must come before the level loop, which computes each address from _data.
    _data = std::move(texture.data);
    _dataLen = static_cast<int64_t>(texture.length);
    _width = texture.width;
    _height = texture.height;
    _renderFormat = texture.format;
    _hasPremultipliedAlpha = texture.premultiplied;
    _numberOfMipmaps = texture.levelCount;
    // Requires levelCount to be no more than kMaxMipmaps, the size of _mipmaps.
    for (int i = 0; i < texture.levelCount; ++i) {
        const CompressedTexture::Level& level = texture.levels[i];
        _mipmaps[i] = {_data.get() + level.offset, static_cast<int>(level.offset), static_cast<int>(level.length)};
    }
}

bool Image::initWithTGAData(const unsigned char* data, size_t length) {
    std::unique_ptr<TgaImageInfo> tga = loadTgaFromBuffer(data, length, _limits);
    // A status of -1 in the log means that the loader returned no object at all.
    FAIL_IF(!tga || tga->status != TgaStatus::Ok, false, "not a readable image (TGA status %d)",
            tga ? int(tga->status) : -1);
    PixelFormat format = PixelFormat::NONE;
    // Types 2 and 10 are true colour, plain and run-length encoded; type 3 is plain greyscale and
    // is taken at 8 bits only.
    if (tga->type == 2 || tga->type == 10) {
        if (tga->pixelDepth == 32)
            format = PixelFormat::RGBA8888;
        else if (tga->pixelDepth == 24)
            format = PixelFormat::RGB888;
        else if (tga->pixelDepth == 16)
            format = PixelFormat::RGB5A1;
    } else if (tga->type == 3 && tga->pixelDepth == 8) {
        format = PixelFormat::I8;
    }
    FAIL_IF(format == PixelFormat::NONE, false, "TGA type %d at %d bits is not supported", tga->type,
            tga->pixelDepth);
    _width = tga->width;
    _height = tga->height;
    _data = std::move(tga->imageData);
    // Counts unpacked pixels: 100 × 50 at 24 bits gives 15000 bytes.
    _dataLen = int64_t(_width) * _height * (tga->pixelDepth / 8);
    _renderFormat = format;
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

bool Image::initWithRawData(const unsigned char* data, int64_t dataLen, int width, int height,
                            int bitsPerComponent, bool preMulti) {
    // Rejects negative sizes before the casts below could turn them into huge unsigned values.
    FAIL_IF(width <= 0 || height <= 0, false, "bad raw image size %dx%d", width, height);
    FAIL_IF(!_limits.accepts(uint64_t(width), uint64_t(height)), false, "raw image of %dx%d is beyond the size limit",
            width, height);
    uint64_t byteCount = uint64_t(width) * uint64_t(height) * 4;
    // Longer data is accepted, and only the first byteCount bytes are copied.
    FAIL_IF(!data || dataLen < 0 || uint64_t(dataLen) < byteCount, false,
            "raw data of %lld bytes is shorter than %dx%d RGBA pixels", (long long)dataLen, width, height);
    PixelBuffer pixels(static_cast<unsigned char*>(std::malloc(byteCount)));
    FAIL_IF(!pixels, false, "out of memory for %dx%d raw pixels", width, height);
    std::memcpy(pixels.get(), data, byteCount);
    // The members are replaced only once nothing can fail any more, so a rejected call keeps the
    // previous picture.
    _data = std::move(pixels);
    _dataLen = static_cast<int64_t>(byteCount);
    _width = width;
    _height = height;
    _renderFormat = PixelFormat::RGBA8888;
    _hasPremultipliedAlpha = preMulti;
    return true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) {
    // Also the case after takeData, which leaves the image without its buffer.
    FAIL_IF(!_data, false, "no pixels to save to %s", filename.c_str());
    FAIL_IF(_renderFormat != PixelFormat::RGBA8888 && _renderFormat != PixelFormat::RGB888, false,
            "cannot save pixel format %d to %s", int(_renderFormat), filename.c_str());
    std::string lower = filename;
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    bool png = lower.find(".png") != std::string::npos;
    int sourceChannels = _renderFormat == PixelFormat::RGBA8888 ? 4 : 3;
    // Four channels survive only for an RGBA image saved as PNG with isToRGB false; every other
    // combination writes three.
    int channels = png && sourceChannels == 4 && !isToRGB ? 4 : 3;
    size_t pixelCount = size_t(_width) * size_t(_height);
    FAIL_IF(uint64_t(_dataLen) < pixelCount * sourceChannels, false, "pixel data shorter than the image");

    const unsigned char* pixels = _data.get();
    std::vector<unsigned char> converted;
    // Dropping alpha copies the colours as stored, so premultiplied ones stay darkened by their
    // alpha.
    if (channels == 3 && sourceChannels == 4) {
        converted.resize(pixelCount * 3);
        for (size_t i = 0; i < pixelCount; ++i)
            std::memcpy(&converted[i * 3], pixels + i * 4, 3);
        pixels = converted.data();
    } else if (channels == 4 && _hasPremultipliedAlpha) {
        // Works on a copy, so the image's own pixels remain premultiplied after saving.
        converted.assign(pixels, pixels + pixelCount * 4);
        unpremultiply(converted.data(), pixelCount);
        pixels = converted.data();
    }

    std::vector<unsigned char> encoded;
    bool encodedOk = png ? imagecodec::encodePng(pixels, _width, _height, channels, &encoded)
                         : imagecodec::encodeJpeg(pixels, _width, _height, 100, &encoded);
    FAIL_IF(!encodedOk, false, "cannot encode %s", filename.c_str());
    // Encoding has finished in memory by now, so an encoder failure does not touch the target
    // file.
    return AtomicFile::write(filename, encoded.data(), encoded.size());
}

} // namespace engine
