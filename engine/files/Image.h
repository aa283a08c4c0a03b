#pragma once
// engine::Image: the bytes of an image file turned into pixels ready for a GL
// upload (buffer, size, pixel format, mipmap table for compressed textures).
// Decodes PNG, JPEG, TIFF, WebP, PVR, DDS and TGA, optionally wrapped in
// gzip or CCZ, and saves PNG or JPEG.
//
// Threads: one image is used by one thread at a time; decoding runs on worker
// threads. The pixel-format table is built before main and only read.
//
// Input is untrusted: every size taken from a header is checked in 64-bit
// arithmetic against the data and against a maximum size (16384 × 16384 by
// default), and a failed decode answers false with one log line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/foundation/Ref.h"

namespace engine {

struct CompressedTexture;

class Image : public Ref {
public:
    // File type, as detected.
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        TGA = 7,
        UNKNOWN = 9,
    };

    // Render format: how the pixel data maps onto GL upload parameters.
    enum class PixelFormat : int32_t {
        NONE = -1,
        BGRA8888 = 1,
        RGBA8888,
        RGB888,
        RGB565,
        A8,
        I8,
        AI88,
        RGBA4444,
        RGB5A1,
        PVRTC4,
        PVRTC4A,
        PVRTC2,
        PVRTC2A,
        ETC,
        S3TC_DXT1,
        S3TC_DXT3,
        S3TC_DXT5,
    };

    struct PixelFormatInfo {
        uint32_t internalFormat;
        uint32_t format;
        uint32_t type;
        uint32_t bpp;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, const PixelFormatInfo>;

    struct MipmapInfo {
        unsigned char* address = nullptr;
        int offset = 0;
        int len = 0;
    };

    // malloc'd pixel memory, freed with free().
    struct FreeDeleter {
        void operator()(unsigned char* p) const;
    };
    using PixelBuffer = std::unique_ptr<unsigned char, FreeDeleter>;

    static constexpr int kMaxMipmaps = 16;
    static constexpr uint32_t kDefaultMaxDimension = 16384;

    // The largest picture accepted from a header or from raw data.
    struct Limits {
        uint32_t maxWidth = kDefaultMaxDimension;
        uint32_t maxHeight = kDefaultMaxDimension;
        bool accepts(uint64_t width, uint64_t height) const {
            return width > 0 && height > 0 && width <= maxWidth && height <= maxHeight;
        }
    };

    // Compressed formats the GPU takes.
    struct TextureSupport {
        bool pvrtc = false;
        bool etc = false;
        bool bgra8888 = false;
        // What engine::Configuration reports.
        static TextureSupport fromConfiguration();
    };

    Image();
    ~Image() override;

    // Optional settings, before an init call.
    // Largest width and height accepted from any file or raw data.
    void setLimits(const Limits& limits) { _limits = limits; }
    // By default engine::Configuration answers, when a compressed file asks.
    void setTextureSupport(const TextureSupport& support) { _textureSupport = support; }
    // RGB888 results arrive as RGBA8888 with alpha 255: PNG, JPEG and WebP
    // decode straight into four bytes per pixel, the other formats widen in
    // place (every mipmap level, offsets and lengths scaled to match).
    void setRgbAsRgba(bool rgbAsRgba) { _rgbAsRgba = rgbAsRgba; }

    // The most bytes a decode of these file bytes delivers, read from the
    // headers (width × height × 4 for raster files), without decoding. Inputs
    // in a gzip or CCZ wrapper count their unwrapped length, widened by 4/3;
    // an enciphered CCZ file counts as the largest picture.
    static uint64_t decodedSizeBound(const unsigned char* data, size_t dataLen, const Limits& limits);

    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const unsigned char* data, int64_t dataLen);
    // RGBA8888 pixels; `dataLen` must cover width × height × 4 bytes.
    bool initWithRawData(const unsigned char* data, int64_t dataLen, int width, int height,
                         int bitsPerComponent, bool preMulti = false);

    // PNG when the name contains ".png" (any case), JPEG otherwise. Only
    // RGBA8888 and RGB888 images can be saved. Replaces the file through a
    // temporary file and a rename; false (old file intact) on any failure.
    bool saveToFile(const std::string& filename, bool isToRGB = true);

    unsigned char* getData() const { return _data.get(); }
    // Hands the pixel buffer over (the mipmap addresses point into it); the
    // image keeps its other fields.
    PixelBuffer takeData() { return std::move(_data); }
    int64_t getDataLen() const { return _dataLen; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // Looks the render format up in the pixel-format table. Formats without
    // a row (NONE) answer an all-zero row.
    const PixelFormatInfo& getPixelFormatInfo() const;
    int getBitsPerPixel() const { return static_cast<int>(getPixelFormatInfo().bpp); }
    bool hasAlpha() const { return getPixelFormatInfo().alpha; }
    bool isCompressed() const { return getPixelFormatInfo().compressed; }

    static const PixelFormatInfoMap& getPixelFormatInfoMap();
    static const PixelFormatInfo& getPixelFormatInfo(PixelFormat format);

private:
    bool decode(const unsigned char* data, size_t dataLen);
    static Format detectFormat(const unsigned char* data, size_t dataLen);
    bool initWithTGAData(const unsigned char* data, size_t dataLen);
    bool initWithPVRData(const unsigned char* data, size_t dataLen);
    bool initWithETCData(const unsigned char* data, size_t dataLen);
    bool initWithS3TCData(const unsigned char* data, size_t dataLen);
    void adoptTexture(CompressedTexture&& texture);
    bool finishDecode();
    bool widenRgbInPlace();
    TextureSupport textureSupport() const;

    PixelBuffer _data;
    int64_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;

    Limits _limits;
    std::optional<TextureSupport> _textureSupport;
    bool _rgbAsRgba = false;
};

} // namespace engine
