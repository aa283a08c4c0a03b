#pragma once
// Headless backend: Mesa's software EGL device (llvmpipe), no display needed;
// the surfaceless platform as the fallback.
// Main thread only.

#include "platform/gl/Framebuffer.h"
#include "platform/gl/Surface.h"

#include <EGL/egl.h>

namespace platform {

class SurfacelessEgl final : public Surface {
public:
    ~SurfacelessEgl() override;
    bool init(int width, int height, bool depthStencil = true);

    uint32_t defaultFramebuffer() const override { return _framebuffer.id(); }
    int width() const override { return _framebuffer.width(); }
    int height() const override { return _framebuffer.height(); }
    bool makeCurrent() override;
    bool present() override;
    std::vector<uint8_t> readPixels() override { return _framebuffer.readPixels(); }

private:
    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    Framebuffer _framebuffer;
};

} // namespace platform
