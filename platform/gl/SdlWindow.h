#pragma once
// Windowed backend: an SDL2 window with a GLES context; our framebuffer is
// blitted to the window at present. Main thread only.

#include "platform/gl/Framebuffer.h"
#include "platform/gl/Surface.h"

struct SDL_Window;

namespace platform {

class SdlWindow final : public Surface {
public:
    ~SdlWindow() override;
    bool init(const SurfaceOptions& options);

    uint32_t defaultFramebuffer() const override { return _framebuffer.id(); }
    int width() const override { return _framebuffer.width(); }
    int height() const override { return _framebuffer.height(); }
    bool makeCurrent() override;
    bool present() override;
    std::vector<uint8_t> readPixels() override { return _framebuffer.readPixels(); }

private:
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    Framebuffer _framebuffer;
};

} // namespace platform
