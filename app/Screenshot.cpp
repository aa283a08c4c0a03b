/*
 * Reads back the view's picture with the window layer drawn over it and turns such a picture into
 * a PNG file.
 */
#include "app/Screenshot.h"

#include "engine/files/AtomicFile.h"
#include "engine/application/CCEAGLView.h"
#include "platform/gl/Surface.h"
#include "platform/ui/Compositor.h"

namespace app {

std::optional<Screenshot> captureScreenshot(engine::CCEAGLView& view) {
    if (!view.isReady()) return std::nullopt;
    // The frame as shown: the view layer composited once, as at present.
    view.surface()->makeCurrent();
    auto& compositor = platform::ui::Compositor::instance();
    // The pixels are read between begin and end. A false begin does not stop the shot: the read
    // still happens, and only end is left out.
    bool composited = compositor.begin(view.defaultFramebuffer(), view.width(), view.height());
    Screenshot shot{view.readPixels(), view.width(), view.height()};
    if (composited) compositor.end();
    if (shot.rgba.empty()) return std::nullopt;
    return shot;
}

bool writeScreenshot(const std::string& path, const Screenshot& shot) {
    std::vector<uint8_t> png = platform::encodePng(shot.rgba.data(), shot.width, shot.height);
    return !png.empty() && engine::AtomicFile::write(path, png.data(), png.size());
}

} // namespace app
