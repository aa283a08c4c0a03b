/*
 * Makes cairo surfaces from PNG files, PNG bytes, RGBA pixels or a single colour, and wraps each
 * in an Image that owns it. The lookup by name ends in fromFile, and fromColor fills a pixel
 * buffer for fromRgba. A surface's status is checked before it is wrapped; a failed one is
 * destroyed on the spot, a wrapped one by the destructor.
 */
#include "platform/ui/Image.h"

#include "engine/foundation/Log.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace platform::ui {

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through an error surface rather than a null pointer, so the status has
    // to be asked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        engine::log("Image: cannot read %s: %s", path.c_str(), cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(surface, path));
}

std::shared_ptr<Image> Image::fromPngData(const uint8_t* data, size_t length) {
    struct Reader {
        const uint8_t* data;
        // Bytes not yet handed out. It starts at 0 for null data, so the first read fails instead
        // of copying from null.
        size_t left;
    } reader{data, data ? length : 0};
    auto read = [](void* closure, unsigned char* out, unsigned int wanted) -> cairo_status_t {
        auto* r = static_cast<Reader*>(closure);
        // Cairo needs the full amount or an error: with 5 bytes left, a request for 8 copies
        // nothing and fails the decode.
        if (wanted > r->left) return CAIRO_STATUS_READ_ERROR;
        memcpy(out, r->data, wanted);
        r->data += wanted;
        r->left -= wanted;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        engine::log("Image: not a PNG (%zu bytes): %s", length, cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(surface, {}));
}

std::shared_ptr<Image> Image::named(const std::string& name, const std::string& directory) {
    if (name.empty()) return nullptr;
    std::filesystem::path base = std::filesystem::path(directory) / name;
    std::error_code error;
    // The exact name wins over the one with .png added. The first regular file found settles the
    // result, even if it then fails to decode. Passing an error code keeps the check from
    // throwing.
    for (const auto& candidate : {base, std::filesystem::path(base.string() + ".png")})
        if (std::filesystem::is_regular_file(candidate, error)) return fromFile(candidate.string());
    engine::log("Image: no image named %s", name.c_str());
    return nullptr;
}

std::shared_ptr<Image> Image::fromRgba(const RgbaImage& pixels) {
    // The width is widened to size_t first, so the byte count is not worked out in int.
    FAIL_IF(pixels.empty() || pixels.pixels.size() < size_t(pixels.width) * pixels.height * 4, nullptr,
            "bad pixels %dx%d", pixels.width, pixels.height);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    FAIL_IF(cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS, (cairo_surface_destroy(surface), nullptr),
            "cannot make a %dx%d surface", pixels.width, pixels.height);
    // Direct pixel access needs a flush before it and a mark_dirty after it, or cairo may work
    // from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < pixels.height; ++y) {
        // Rows are stepped by cairo's stride, which can be larger than width * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < pixels.width; ++x) {
            const uint8_t* p = pixels.at(x, y);
            uint32_t a = p[3];
            // ARGB32 holds premultiplied colour. Adding 127 rounds to nearest: 101 at alpha 128
            // gives (12928 + 127) / 255 = 51, where plain division would give 50.
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<Image>(new Image(surface, {}));
}

std::shared_ptr<Image> Image::fromColor(Color color, Size size) {
    // Fractions are cut off: 2.9 becomes 2, and 0.4 becomes 0 and is raised to 1.
    int w = std::max(1, int(size.width)), h = std::max(1, int(size.height));
    // Clamping first keeps an out-of-range component from wrapping in the byte; 0.5 gives 127.5,
    // rounded to 128.
    auto channel = [](double c) { return uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
    RgbaImage pixels{w, h, {}};
    pixels.pixels.reserve(size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i)
        for (uint8_t c : {channel(color.r), channel(color.g), channel(color.b), channel(color.a)})
            pixels.pixels.push_back(c);
    return fromRgba(pixels);
}

Image::~Image() { cairo_surface_destroy(surface_); }

Size Image::size() const {
    return {double(cairo_image_surface_get_width(surface_)), double(cairo_image_surface_get_height(surface_))};
}

} // namespace platform::ui
