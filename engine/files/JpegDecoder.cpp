// JPEG through libjpeg-turbo (the 6.2 API with jpeg_mem_src), read from memory.
#include "engine/files/ImageDecoders.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "engine/foundation/Log.h"

namespace engine::imagecodec {

namespace {

// `base` comes first so that info->err can be cast back to this type. The other members carry the
// outcome out of the callbacks to readJpeg and decodeJpeg.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool truncated = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// Keeps the text instead of logging it, so that decodeJpeg can clean up first and then log one
// line.
void onErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    error->base.format_message(info, error->message);
    longjmp(error->jump, 1);
}

// The memory source pads a short stream with an end marker and only warns;
// truncated data must fail instead of delivering grey rows.
void onMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    // Negative levels are warnings. Other warnings and trace messages are dropped, and decoding
    // goes on.
    if (level < 0 && error->base.msg_code == JWRN_JPEG_EOF)
        error->truncated = true;
}

// Lives in decodeJpeg's frame, not in the one that calls setjmp: locals of that frame changed
// after setjmp are indeterminate after a longjmp, while `pixels` here can still be found and
// freed.
struct JpegReadState {
    jpeg_decompress_struct info;
    ErrorManager error;
    unsigned char* pixels = nullptr;
    size_t length = 0;
    bool tooLarge = false;
};

bool readJpeg(JpegReadState& s, const unsigned char* data, size_t length, const DecodeOptions& options) {
    const Image::Limits& limits = options.limits;
    if (setjmp(s.error.jump))
        return false;
    jpeg_create_decompress(&s.info);
    jpeg_mem_src(&s.info, data, static_cast<unsigned long>(length));
    jpeg_read_header(&s.info, TRUE);
    // Checked on the header alone, before any pixel memory is requested.
    if (!limits.accepts(s.info.image_width, s.info.image_height)) {
        s.tooLarge = true;
        return false;
    }
    // Has to sit between jpeg_read_header, which sets a default, and jpeg_start_decompress, which
    // uses the choice. Grey images stay at one byte per pixel even when rgbAsRgba is set.
    s.info.out_color_space = s.info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE
                             : options.rgbAsRgba                       ? JCS_EXT_RGBA
                                                                       : JCS_RGB;
    jpeg_start_decompress(&s.info);

    // The output fields are final only after jpeg_start_decompress. An RGB image of 100x50 gives
    // rows of 300 bytes and a length of 15000.
    size_t rowBytes = size_t(s.info.output_width) * s.info.output_components;
    s.length = rowBytes * s.info.output_height;
    s.pixels = static_cast<unsigned char*>(std::malloc(s.length));
    // Goes through onErrorExit like libjpeg's own errors, so it ends at the setjmp above with the
    // message filled in.
    if (!s.pixels)
        ERREXIT1(&s.info, JERR_OUT_OF_MEMORY, 0);
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW row = s.pixels + rowBytes * s.info.output_scanline;
        jpeg_read_scanlines(&s.info, &row, 1);
        if (s.error.truncated)
            return false;
    }
    jpeg_finish_decompress(&s.info);
    // Finishing reads on to the end marker, so the early-end warning can still arrive after the
    // last row.
    return !s.error.truncated;
}

} // namespace

bool decodeJpeg(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out) {
    FAIL_IF(length == 0, false, "empty JPEG data");
    JpegReadState s{};
    s.info.err = jpeg_std_error(&s.error.base);
    s.error.base.error_exit = onErrorExit;
    s.error.base.emit_message = onMessage;
    bool ok = readJpeg(s, data, length, options);
    int width = static_cast<int>(s.info.output_width);
    int height = static_cast<int>(s.info.output_height);
    unsigned imageWidth = s.info.image_width, imageHeight = s.info.image_height;
    bool grey = s.info.out_color_space == JCS_GRAYSCALE;
    bool rgba = s.info.out_color_space == JCS_EXT_RGBA;
    jpeg_destroy_decompress(&s.info);
    // readJpeg leaves its buffer to this function on failure; `out` has not been touched by then.
    if (!ok) {
        std::free(s.pixels);
        FAIL_IF(s.tooLarge, false, "JPEG of %ux%u is beyond the size limit", imageWidth, imageHeight);
        FAIL_IF(true, false, "JPEG decode failed: %s", s.error.truncated ? "data ends early" : s.error.message);
    }
    // Ownership of the malloc'd buffer passes to `out` here.
    out->pixels.reset(s.pixels);
    out->length = s.length;
    out->width = width;
    out->height = height;
    out->format = grey ? Image::PixelFormat::I8 : rgba ? Image::PixelFormat::RGBA8888 : Image::PixelFormat::RGB888;
    out->premultiplied = false;
    return true;
}

} // namespace engine::imagecodec
