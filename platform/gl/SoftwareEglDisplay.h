#pragma once
// The headless EGL display: Mesa's software device (llvmpipe), else the
// shared surfaceless display. Mesa hands every caller of the surfaceless
// platform the same display, and WebKit's UI process opens and terminates
// that display while it sets up its first web context, which would end our
// context with it; the software device's display is one nobody else asks
// for. Header-only and EGL-only, so that a program linking nothing of ours
// (the start-up benchmark's floor) opens the same display.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace platform {

// EGL_NO_DISPLAY when EGL has no platform displays at all; *shared tells
// whether the fallback was taken.
inline EGLDisplay openSoftwareEglDisplay(bool* shared) {
    *shared = false;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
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
    *shared = true;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

} // namespace platform
