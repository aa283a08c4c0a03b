#pragma once
// The floor programs' GL: the EGL display game-runtime opens headless
// (platform/gl/SoftwareEglDisplay.h) and a GLES 2 context made current with
// no surface; the caller makes its own framebuffer. False, with a line on
// standard error naming `program`, when either cannot be had.

#include "platform/gl/SoftwareEglDisplay.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace bench {

inline bool makeFloorContext(const char* program) {
    bool shared = false;
    EGLDisplay display = platform::openSoftwareEglDisplay(&shared);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API)) {
        fprintf(stderr, "%s: no headless EGL display\n", program);
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        fprintf(stderr, "%s: no GLES context\n", program);
        return false;
    }
    return true;
}

} // namespace bench
