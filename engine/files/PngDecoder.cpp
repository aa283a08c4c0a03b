// PNG through libpng, read from memory.
#include "engine/files/ImageDecoders.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/Log.h"

namespace engine::imagecodec {

namespace {

// The input and the read position. offset never passes size, because readFromMemory checks before
// it advances.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

// What the setjmp frame works on: plain pointers only, since a longjmp out of
// libpng skips destructors.
struct PngReadState {
    PngSource source;
    png_structp png = nullptr;
    png_infop info = nullptr;
    unsigned char* pixels = nullptr;
    png_bytep* rows = nullptr;
    size_t length = 0;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
    char error[128] = {};
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding count to offset, so the test cannot overflow.
    // With size 100 and offset 90, a request for 20 exceeds the remaining 10 and fails.
    if (count > source->size - source->offset) {
        png_error(png, "pngReaderCallback failed");
        return;
    }
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

// Copies the message, cut to 127 characters, into the state, where it outlives the png structure.
// The jump lands in readPng's setjmp, which then returns false.
void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Returns false after any libpng error; the caller frees what the state holds.
bool readPng(PngReadState& s, const DecodeOptions& options) {
    const Image::Limits& limits = options.limits;
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    // Set before the header is read, so an image over the limits is refused before any pixel
    // memory is requested.
    png_set_user_limits(s.png, limits.maxWidth, limits.maxHeight);
    png_set_read_fn(s.png, &s.source, readFromMemory);
    png_read_info(s.png, s.info);

    s.width = png_get_image_width(s.png, s.info);
    s.height = png_get_image_height(s.png, s.info);
    int bitDepth = png_get_bit_depth(s.png, s.info);
    int colorType = png_get_color_type(s.png, s.info);

    // These requests bring every input to 8 bits per channel without a palette. They must precede
    // png_read_update_info, which works out the resulting layout.
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(s.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(s.png);
    const bool transparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    // Transparency stored in a tRNS chunk becomes a real alpha channel. Only without it may
    // rgbAsRgba add an opaque one, and grey images are left as they are.
    if (transparency)
        png_set_tRNS_to_alpha(s.png);
    else if (options.rgbAsRgba && (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE))
        png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    if (bitDepth == 16)
        png_set_strip_16(s.png);
    if (bitDepth < 8)
        png_set_packing(s.png);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    // Read again because the transformations changed it. A 10 by 5 palette image with tRNS now
    // reports RGB with alpha, 40 bytes per row and a length of 200.
    s.colorType = png_get_color_type(s.png, s.info);
    size_t rowBytes = png_get_rowbytes(s.png, s.info);
    s.length = rowBytes * s.height; // both bounded by the user limits: no overflow in 64 bits
    s.pixels = static_cast<unsigned char*>(std::malloc(s.length ? s.length : 1));
    s.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * s.height));
    // png_error does not return: it jumps to the setjmp above, and decodePng frees whichever block
    // was allocated.
    if (!s.pixels || !s.rows)
        png_error(s.png, "out of memory");
    for (png_uint_32 i = 0; i < s.height; ++i)
        s.rows[i] = s.pixels + rowBytes * i;
    png_read_image(s.png, s.rows);
    // Reads on to the end chunk, so a file cut off after its pixel data still fails.
    png_read_end(s.png, nullptr);
    return true;
}

} // namespace

bool decodePng(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out) {
    // The length test comes first because the comparison reads 8 bytes.
    FAIL_IF(length < 8 || png_sig_cmp(data, 0, 8) != 0, false, "not a PNG signature");
    PngReadState s;
    s.source = {data, length, 0};
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
    FAIL_IF(!s.png, false, "png_create_read_struct failed");
    s.info = png_create_info_struct(s.png);
    bool ok = s.info && readPng(s, options);
    // The error text is still usable after this, as it lives in s and not in the png structure.
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    std::free(s.rows);
    if (!ok) {
        std::free(s.pixels);
        FAIL_IF(true, false, "PNG decode failed: %s", s.error[0] ? s.error : "no info structure");
    }

    Image::PixelFormat format;
    switch (s.colorType) {
    case PNG_COLOR_TYPE_GRAY: format = Image::PixelFormat::I8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: format = Image::PixelFormat::AI88; break;
    case PNG_COLOR_TYPE_RGB: format = Image::PixelFormat::RGB888; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: format = Image::PixelFormat::RGBA8888; break;
    default:
        // The pixels have no other owner until out takes them below.
        std::free(s.pixels);
        FAIL_IF(true, false, "unexpected PNG colour type %d", s.colorType);
    }
    // out takes over the buffer here and is not touched on any failure path.
    out->pixels.reset(s.pixels);
    out->length = s.length;
    out->width = static_cast<int>(s.width);
    out->height = static_cast<int>(s.height);
    out->format = format;
    out->premultiplied = false;
    return true;
}

} // namespace engine::imagecodec
