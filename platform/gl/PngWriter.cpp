/*
 * Encodes RGBA pixels as a PNG in memory through libpng's simplified API, returning an empty
 * vector when there are no pixels or libpng reports an error.
 */
#include "platform/gl/Surface.h"

#include "engine/foundation/Log.h"

#include <png.h>

#include <cstring>

namespace platform {

std::vector<uint8_t> encodePng(const uint8_t* rgba, int width, int height) {
    FAIL_IF(!rgba || width <= 0 || height <= 0, {}, "no pixels to encode");
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    // First call sizes the output, second fills it.
    png_alloc_size_t size = 0;
    // The row stride of 0 tells libpng that rows follow each other without padding, width * 4
    // bytes each.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr)) {
        engine::log("encodePng: %s", image.message);
        return {};
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr)) {
        engine::log("encodePng: %s", image.message);
        return {};
    }
    // size now holds the bytes actually written, so any unused tail is cut off.
    out.resize(size);
    return out;
}

} // namespace platform
