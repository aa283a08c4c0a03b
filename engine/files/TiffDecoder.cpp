// TIFF through libtiff's RGBA interface, read from memory.
#include "engine/files/ImageDecoders.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"

namespace engine::imagecodec {

namespace {

// A read position over the caller's buffer, given to libtiff as its client handle. offset never
// exceeds size, because seekProc refuses to pass the end and readProc refuses more than remains;
// size - offset therefore cannot wrap. It must outlive the TIFF handle, whose callbacks keep using
// it.
struct TiffSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
    char error[160];
};

// All or nothing: with 10 bytes left, a request for 20 returns 0 and leaves the position alone, so
// libtiff sees a failed read rather than partial data.
tmsize_t readProc(thandle_t handle, void* out, tmsize_t count) {
    auto* source = static_cast<TiffSource*>(handle);
    if (count < 0 || size_t(count) > source->size - source->offset)
        return 0;
    std::memcpy(out, source->data + source->offset, size_t(count));
    source->offset += size_t(count);
    return count;
}

// libtiff requires a write callback even though the file is opened with mode "r".
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

// A whence other than SEEK_SET or SEEK_CUR counts from the end. A refused seek leaves offset as it
// was.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? source->offset : source->size;
    // Checked by subtraction, because base + offset could wrap past 64 bits and land on a position
    // that looks valid.
    if (offset > UINT64_MAX - base)
        return toff_t(-1);
    uint64_t position = base + offset;
    // libtiff seeks to the end to learn the size; the end itself is a valid position.
    if (position > source->size)
        return toff_t(-1);
    source->offset = size_t(position);
    return position;
}

// The bytes belong to the caller, so closing releases nothing.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

// Returning 0 declines memory mapping, so libtiff fetches its data through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }

void unmapProc(thandle_t, void*, toff_t) {}

// Keeps the latest message, cut to 159 characters and a terminator, for decodeTiff to log.
// Returning 1 marks it as handled, so libtiff does not pass it on to its global handler.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* source = static_cast<TiffSource*>(user);
    std::vsnprintf(source->error, sizeof source->error, format, args);
    return 1;
}

// Returning 1 swallows the warning, which then reaches neither the log nor the global handler.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

// Reads the directory tags without decoding pixels. When it returns false, *width may already have
// been written.
bool tiffSize(const unsigned char* data, size_t length, uint32_t* width, uint32_t* height) {
    TiffSource source{data, length, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source);
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options);
    // libtiff copies the settings while opening, so the options can go at once, whether or not the
    // open succeeded.
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    const bool ok = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height) == 1;
    TIFFClose(tif);
    return ok;
}

bool decodeTiff(const unsigned char* data, size_t length, const DecodeOptions& decodeOptions, DecodedImage* out) {
    const Image::Limits& limits = decodeOptions.limits;
    TiffSource source{data, length, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    FAIL_IF(!options, false, "TIFFOpenOptionsAlloc failed");
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source);
    // Strip and tile buffers are bounded like the picture.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(limits.maxWidth) * limits.maxHeight * 4 + 65536);
    TIFF* tif = TIFFClientOpenExt("file.tif", "r", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    FAIL_IF(!tif, false, "TIFF open failed: %s", source.error);

    // TIFFGetField leaves its output alone when a tag is absent, so a missing size reaches the
    // limits check as 0.
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (!limits.accepts(width, height)) {
        // FAIL_IF returns and nothing else owns the raw handle, so it is closed first.
        TIFFClose(tif);
        FAIL_IF(true, false, "TIFF of %ux%u is beyond the size limit", width, height);
    }
    size_t byteCount = size_t(width) * height * 4;
    Image::PixelBuffer pixels(static_cast<unsigned char*>(std::malloc(byteCount)));
    // The RGBA interface packs R in the low byte of each 32-bit word, which on
    // a little-endian machine is the byte order R, G, B, A: no copy needed.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    // Stop at the first error: truncated strips must fail, not leave holes.
    bool ok = pixels && TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(pixels.get()),
                                                  ORIENTATION_TOPLEFT, 1) == 1;
    // Closed before the result is tested, so that both outcomes release the handle; source.error
    // lives in this frame and stays readable.
    TIFFClose(tif);
    FAIL_IF(!ok, false, "TIFF decode failed: %s", pixels ? source.error : "out of memory");

    // out is written only from here on, so a failed decode leaves it untouched.
    out->pixels = std::move(pixels);
    out->length = byteCount;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->format = Image::PixelFormat::RGBA8888;
    // The RGBA interface delivers associated (premultiplied) alpha.
    out->premultiplied = true;
    return true;
}

} // namespace engine::imagecodec
