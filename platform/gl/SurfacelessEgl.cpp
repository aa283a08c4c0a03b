#include "platform/gl/SurfacelessEgl.h"

#include "engine/foundation/Log.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

namespace platform {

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

bool SurfacelessEgl::init(int width, int height) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    FAIL_IF(!getPlatformDisplay, false, "eglGetPlatformDisplayEXT missing");
    _display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    FAIL_IF(_display == EGL_NO_DISPLAY, false, "no surfaceless EGL display");
    EGLint major = 0, minor = 0;
    FAIL_IF(!eglInitialize(_display, &major, &minor), false, "eglInitialize failed: 0x%x", eglGetError());
    FAIL_IF(!eglBindAPI(EGL_OPENGL_ES_API), false, "eglBindAPI failed");

    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    FAIL_IF(!eglChooseConfig(_display, configAttribs, &config, 1, &count) || count < 1, false,
            "no GLES2 EGL config");
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    _context = eglCreateContext(_display, config, EGL_NO_CONTEXT, contextAttribs);
    FAIL_IF(_context == EGL_NO_CONTEXT, false, "eglCreateContext failed: 0x%x", eglGetError());
    FAIL_IF(!makeCurrent(), false, "cannot make the surfaceless context current");
    return _framebuffer.create(width, height);
}

bool SurfacelessEgl::makeCurrent() {
    return eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context) == EGL_TRUE;
}

bool SurfacelessEgl::present() {
    // Nothing to show headless; finishing keeps frame timing honest.
    if (eglGetCurrentContext() != _context) return false;
    glFinish();
    return true;
}

} // namespace platform
