/*
 * Brings up a GLES2 context with no EGL surface and gives the engine a framebuffer object to draw
 * into. init opens the display, creates the context, makes it current and only then creates the
 * framebuffer, since GL objects need a current context. A failing step returns at once and leaves
 * what was made so far to the destructor, which takes it down in reverse order.
 */
#include "platform/gl/SurfacelessEgl.h"

#include "engine/foundation/Log.h"
#include "platform/gl/SoftwareEglDisplay.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace platform {

namespace {

EGLDisplay openDisplay() {
    bool shared = false;
    EGLDisplay display = openSoftwareEglDisplay(&shared);
    // shared is set only once the entry point was found, so this pair means the lookup failed; a
    // missing fallback display is reported by init.
    FAIL_IF(display == EGL_NO_DISPLAY && !shared, EGL_NO_DISPLAY, "eglGetPlatformDisplayEXT missing");
    if (shared) {
        engine::log("headless GL: no software EGL device, on the shared surfaceless display (a web view may end it)");
    }
    return display;
}

} // namespace

SurfacelessEgl::~SurfacelessEgl() {
    if (_display == EGL_NO_DISPLAY) return;
    if (_context != EGL_NO_CONTEXT) {
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
        _framebuffer.destroy();
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(_display, _context);
    }
    eglTerminate(_display);
}

bool SurfacelessEgl::init(int width, int height, bool depthStencil) {
    _display = openDisplay();
    FAIL_IF(_display == EGL_NO_DISPLAY, false, "no headless EGL display");
    EGLint major = 0, minor = 0;
    FAIL_IF(!eglInitialize(_display, &major, &minor), false, "eglInitialize failed: 0x%x", eglGetError());
    FAIL_IF(!eglBindAPI(EGL_OPENGL_ES_API), false, "eglBindAPI failed");

    // We draw into a framebuffer of our own, never an EGL surface: the
    // device display offers no surface configs, so the context goes without
    // one there (EGL_KHR_no_config_context).
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = EGL_NO_CONFIG_KHR;
    EGLint count = 0;
    // The call can succeed with a count of 0, so both results have to lead to the config-less
    // context.
    if (!eglChooseConfig(_display, configAttribs, &config, 1, &count) || count < 1) config = EGL_NO_CONFIG_KHR;
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    _context = eglCreateContext(_display, config, EGL_NO_CONTEXT, contextAttribs);
    FAIL_IF(_context == EGL_NO_CONTEXT, false, "eglCreateContext failed: 0x%x", eglGetError());
    FAIL_IF(!makeCurrent(), false, "cannot make the surfaceless context current");
    return _framebuffer.create(width, height, depthStencil);
}

bool SurfacelessEgl::makeCurrent() {
    return eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context) == EGL_TRUE;
}

// False when another context is current, because glFinish would then wait for that context's work
// and not for this frame.
bool SurfacelessEgl::present() {
    // Nothing to show headless; finishing keeps frame timing honest.
    if (eglGetCurrentContext() != _context) return false;
    glFinish();
    return true;
}

} // namespace platform
