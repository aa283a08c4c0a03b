#pragma once
// The GL drawing surface the engine renders into: a GLES context plus our own
// default framebuffer (colour + depth/stencil unless left out), shown at present.
// Main thread only: GL contexts are bound to the thread that made them current.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct SurfaceOptions {
    int width = 960;   // pixels
    int height = 640;
    bool window = false; // false: surfaceless (headless); true: an SDL2 window
    // False: the default framebuffer has colour only, for a caller that
    // attaches a depth buffer of its own (each buffer is memory the software
    // driver clears, page by page, at start-up).
    bool depthStencil = true;
    std::string title = "Game";
};

class Surface {
public:
    virtual ~Surface() = default;

    // The framebuffer the engine treats as "the screen". Never 0: our own FBO.
    virtual uint32_t defaultFramebuffer() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool makeCurrent() = 0;
    // Shows the default framebuffer (a blit to the window; nothing headless).
    // False when the frame could not be shown (it is lost).
    virtual bool present() = 0;
    // Reads the default framebuffer as RGBA8 rows, top row first.
    virtual std::vector<uint8_t> readPixels() = 0;

    // Drawn over what present shows, into the framebuffer shown (the
    // window's), after the frame was copied there; never into
    // defaultFramebuffer(). Headless nothing is shown, so it is not called.
    using PresentOverlay = std::function<void(uint32_t framebuffer, int width, int height)>;
    void setPresentOverlay(PresentOverlay overlay) { _presentOverlay = std::move(overlay); }

    // Picks the backend: a window when asked, else surfaceless EGL. Null on failure (logged).
    static std::unique_ptr<Surface> create(const SurfaceOptions& options);

protected:
    PresentOverlay _presentOverlay;
};

// RGBA8 rows (top first) as the bytes of a PNG file; empty on failure
// (logged). Writing the file is the caller's.
std::vector<uint8_t> encodePng(const uint8_t* rgba, int width, int height);

} // namespace platform
