#include "app/Screenshot.h"

#include "engine/files/AtomicFile.h"
#include "engine/platform/CCEAGLView.h"
#include "platform/gl/Surface.h"
#include "platform/ui/Application.h"

namespace app {

std::optional<Screenshot> captureScreenshot(engine::CCEAGLView& view) {
    if (!view.isReady()) return std::nullopt;
    Screenshot shot{view.readPixels(), view.width(), view.height()};
    if (shot.rgba.empty()) return std::nullopt;
    platform::ui::Application::instance().renderOverlay(shot.rgba.data(), shot.width, shot.height);
    return shot;
}

bool writeScreenshot(const std::string& path, const Screenshot& shot) {
    std::vector<uint8_t> png = platform::encodePng(shot.rgba.data(), shot.width, shot.height);
    return !png.empty() && engine::AtomicFile::write(path, png.data(), png.size());
}

} // namespace app
