#pragma once
// A decoded picture for image views, kept as a cairo image surface. Loads
// PNG files. Immutable once made.
//
// Threads: made and used on the main thread.

#include "platform/ui/Geometry.h"
#include "platform/ui/RgbaImage.h"

#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

class Image {
public:
    // Null (logged) when the file is missing or not a PNG.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // `name` or `name`.png in `directory`, as a bundle image is looked up by
    // name; null when there is none. An empty name gives null without a log.
    static std::shared_ptr<Image> named(const std::string& name, const std::string& directory);
    // PNG bytes in memory; null (logged) when they are not a PNG.
    static std::shared_ptr<Image> fromPngData(const uint8_t* data, size_t length);
    static std::shared_ptr<Image> fromRgba(const RgbaImage& pixels);
    // `size` (whole points, at least 1 x 1) filled with one colour.
    static std::shared_ptr<Image> fromColor(Color color, Size size = {1, 1});
    ~Image();

    // Pixels; the layer treats one image pixel as one point.
    Size size() const;
    cairo_surface_t* surface() const { return surface_; }
    const std::string& path() const { return path_; }

private:
    Image(cairo_surface_t* surface, std::string path) : surface_(surface), path_(std::move(path)) {}
    cairo_surface_t* surface_; // owned
    std::string path_;
};

} // namespace platform::ui
