/*
 * Builds the backend the options ask for; leak tracking is stopped before either init runs, and a
 * backend whose init fails is destroyed here, so callers get an initialised surface or null.
 */
#include "platform/gl/Surface.h"

#include "platform/gl/LeakCheck.h"
#include "platform/gl/SdlWindow.h"
#include "platform/gl/SurfacelessEgl.h"

namespace platform {

std::unique_ptr<Surface> Surface::create(const SurfaceOptions& options) {
    stopLeakTrackingForGL();
    if (options.window) {
        auto window = std::make_unique<SdlWindow>();
        if (!window->init(options)) return nullptr;
        return window;
    }
    auto headless = std::make_unique<SurfacelessEgl>();
    if (!headless->init(options.width, options.height, options.depthStencil)) return nullptr;
    return headless;
}

} // namespace platform
