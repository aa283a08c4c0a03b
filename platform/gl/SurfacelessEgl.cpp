#include "platform/gl/SurfacelessEgl.h"

#include "engine/foundation/Log.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

namespace platform {

namespace {

// Mesa hands every caller of the surfaceless platform the same display, and
// WebKit's UI process opens and terminates that display while it sets up its
// first web context, which would end our context with it. The software
// device's display is one nobody else asks for; the shared surfaceless
// display stays the fallback.
EGLDisplay openDisplay() {
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    FAIL_IF(!getPlatformDisplay, EGL_NO_DISPLAY, "eglGetPlatformDisplayEXT missing");
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (queryDevices && queryDeviceString && queryDevices(16, devices, &count)) {
        for (EGLint i = 0; i < count; ++i) {
            const char* extensions = queryDeviceString(devices[i], EGL_EXTENSIONS);
            if (!extensions || !strstr(extensions, "EGL_MESA_device_software")) continue;
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    engine::log("headless GL: no software EGL device, on the shared surfaceless display (a web view may end it)");
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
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

bool SurfacelessEgl::present() {
    // Nothing to show headless; finishing keeps frame timing honest.
    if (eglGetCurrentContext() != _context) return false;
    glFinish();
    return true;
}

} // namespace platform
