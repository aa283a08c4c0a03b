// PNG and JPEG encoders into memory, for Image::saveToFile.
#include "engine/files/ImageDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "engine/foundation/Log.h"

namespace engine::imagecodec {

namespace {

// libpng hands over the encoded stream in pieces; the io pointer is the vector given to
// png_set_write_fn. Pieces go after whatever the vector already holds, and those written before an
// error stay there, so callers must go by the returned bool.
void appendPng(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

// A vector has nothing to flush, but passing null instead would select libpng's default flush,
// which treats the io pointer as a FILE.
void flushPng(png_structp) {}

// libpng requires that an error handler never returns, so this one jumps to the setjmp in
// writePng, which then answers false.
void onPngError(png_structp png, png_const_charp message) {
    engine::log("PNG encode failed: %s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Plain pointers only inside the setjmp frame.
bool writePng(png_structp png, png_infop info, const unsigned char* pixels, int width, int height, int channels,
              std::vector<unsigned char>* out) {
    // Must come before the calls below, since an error in them jumps back here with a nonzero
    // result.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendPng, flushPng);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are tightly packed, top row first: 5 pixels of 3 channels take 15 bytes, with no
    // padding. The cast makes the product size_t, not int.
    size_t rowBytes = size_t(width) * channels;
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + rowBytes * y);
    png_write_end(png, info);
    return true;
}

// `base` has to stay the first member: libjpeg only knows a jpeg_error_mgr pointer, and the
// handlers cast it back to this type.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg's default error_exit ends the process. This replacement must not return either, so it
// jumps into writeJpeg.
void onJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    engine::log("JPEG encode failed: %s", message);
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

bool writeJpeg(jpeg_compress_struct& info, const unsigned char* pixels, int width, int height, int quality,
               unsigned char** buffer, unsigned long* size) {
    if (setjmp(reinterpret_cast<JpegErrorManager*>(info.err)->jump))
        return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets quality and sampling, so both are chosen
    // after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Full-resolution chroma: saved screenshots keep sharp coloured edges.
    for (int i = 0; i < info.num_components; ++i)
        info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    size_t rowBytes = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the pixels are read, not written.
        // next_scanline advances inside jpeg_write_scanlines, which is what ends the loop.
        JSAMPROW row = const_cast<unsigned char*>(pixels + rowBytes * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

bool encodePng(const unsigned char* pixels, int width, int height, int channels, std::vector<unsigned char>* out) {
    FAIL_IF(channels != 3 && channels != 4, false, "PNG encode: %d channels", channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    FAIL_IF(!png, false, "png_create_write_struct failed");
    png_infop info = png_create_info_struct(png);
    bool ok = info && writePng(png, info, pixels, width, height, channels, out);
    // Reached on success and failure alike, since writePng catches the jump and returns normally.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

bool encodeJpeg(const unsigned char* pixels, int width, int height, int quality, std::vector<unsigned char>* out) {
    jpeg_compress_struct info{};
    JpegErrorManager error{};
    // The error manager must be in place before jpeg_create_compress runs, and jpeg_std_error
    // fills every handler, so the override comes after it.
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = onJpegError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = writeJpeg(info, pixels, width, height, quality, &buffer, &size);
    jpeg_destroy_compress(&info);
    if (ok)
        out->assign(buffer, buffer + size);
    std::free(buffer);
    return ok;
}

} // namespace engine::imagecodec
