#include "platform/gl/SdlWindow.h"

#include "engine/foundation/Log.h"

#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
// Last: Xlib's macros (None, Bool, Status) must not reach the headers above.
#include <X11/Xlib.h>

#include <string>

namespace platform {

namespace {

// SDL's own pick fell back past X11 although DISPLAY names one. An X server
// resets when its last client leaves and drops whoever connected in that
// moment, so a server Xlib reaches gets a few more tries of the X11 driver.
// Xlib's own connection stays open meanwhile: a server with a client does not
// reset. Answers whether the X11 driver is now SDL's video driver.
bool openX11(const char* display, const char* fallback) {
    constexpr int kRetries = 3;
    constexpr int kBackoffMs[kRetries] = {100, 300, 600};
    Display* xlib = XOpenDisplay(display);
    if (!xlib) {
        // SDL's reason comes with asking for the driver by name.
        bool opened = SDL_VideoInit("x11") == 0;
        FAIL_IF(!opened, false,
                "SDL video: no display to open a window on (DISPLAY=\"%s\"): Xlib cannot open it either (no X "
                "server answers there), SDL's X11 driver: %s; without --window the run is headless",
                display, SDL_GetError());
        return true;
    }
    std::string reason = std::string("SDL fell back to its ") + fallback + " driver";
    bool opened = false;
    for (int retry = 1; retry <= kRetries && !opened; ++retry) {
        engine::log("SDL video: the X11 driver did not open DISPLAY=\"%s\" (%s) though Xlib opens it; retry %d of %d "
                    "in %d ms",
                    display, reason.c_str(), retry, kRetries, kBackoffMs[retry - 1]);
        SDL_Delay(kBackoffMs[retry - 1]);
        opened = SDL_VideoInit("x11") == 0;
        if (!opened) reason = std::string("SDL: ") + SDL_GetError();
    }
    XCloseDisplay(xlib);
    FAIL_IF(!opened, false, "SDL video: the X11 driver did not open DISPLAY=\"%s\" in %d retries (%s) though Xlib opens it",
            display, kRetries, reason.c_str());
    return true;
}

} // namespace

SdlWindow::~SdlWindow() {
    if (_context) {
        makeCurrent();
        _framebuffer.destroy();
        SDL_GL_DeleteContext(_context);
    }
    if (_window) SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::init(const SurfaceOptions& options) {
    FAIL_IF(SDL_InitSubSystem(SDL_INIT_VIDEO) != 0, false, "SDL video: %s", SDL_GetError());
    // Without a display SDL falls back to its offscreen driver: frames would run
    // and nothing would show. Only a driver the user names may be windowless.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    bool windowless = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    const char* display = SDL_getenv("DISPLAY");
    if (windowless && !(named && *named)) {
        FAIL_IF(!display || !*display, false,
                "SDL video: no display to open a window on (DISPLAY=\"\"); without --window the run is headless");
        if (!openX11(display, driver)) return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    // ES 3 for glBlitFramebuffer at present; the engine itself speaks ES 2.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    _window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               options.width, options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    FAIL_IF(!_window, false, "SDL window: %s", SDL_GetError());
    _context = SDL_GL_CreateContext(_window);
    FAIL_IF(!_context, false, "SDL GL context: %s", SDL_GetError());
    FAIL_IF(!makeCurrent(), false, "SDL make current: %s", SDL_GetError());
    return _framebuffer.create(options.width, options.height, options.depthStencil);
}

bool SdlWindow::makeCurrent() { return SDL_GL_MakeCurrent(_window, _context) == 0; }

bool SdlWindow::present() {
    // Another context current (or none) would blit someone else's frame.
    if (SDL_GL_GetCurrentContext() != _context) return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _framebuffer.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int w = _framebuffer.width(), h = _framebuffer.height();
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (_presentOverlay) _presentOverlay(0, w, h);
    // SDL2's swap returns nothing; its failures set the (thread-local) error text.
    SDL_ClearError();
    SDL_GL_SwapWindow(_window);
    bool shown = SDL_GetError()[0] == '\0';
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    return shown;
}

} // namespace platform
