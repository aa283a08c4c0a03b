// The load-time install of the clock redirection (what a class's load
// operation does on the device): a constructor in an object linked whole
// into every executable that carries the overlay. It runs after the
// class-name registrations (priority 200) and before static objects.

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/application/MainLoop.h"
#include "platform/runtime/ClassRegistry.h"
#include "speed-overlay/SymbolRebinding.h"
#include "speed-overlay/VirtualClock.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdlib>

namespace speed_overlay {

namespace {

GettimeofdayFunction platform_gettimeofday = nullptr;

bool classExists(const std::vector<std::string>& names, const char* name) {
    return std::binary_search(names.begin(), names.end(), std::string(name));
}

__attribute__((constructor(300))) void hookClassLoad() {
    // Binds the executable's own entry before anything is redirected.
    struct timeval discarded;
    gettimeofday(&discarded, nullptr);

    // Called from the executable's own object: the next definition is the C
    // library's, or a sanitizer's interceptor with its own bookkeeping. A
    // rewritten entry is never called through (a lazy one may be a stub).
    platform_gettimeofday = reinterpret_cast<GettimeofdayFunction>(dlsym(RTLD_NEXT, "gettimeofday"));
    if (!platform_gettimeofday) {
        engine::log("speed overlay: no gettimeofday after the executable; the clock stays real");
        return;
    }
    processClock().setPlatform(platform_gettimeofday);
    if (const char* path = getenv("SPEED_OVERLAY_CLOCK_LOG"); path && *path) {
        int fd = engine::retryInterrupted([&] { return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); });
        if (fd >= 0) setClockLogDescriptor(fd);
        else engine::log("speed overlay: cannot open SPEED_OVERLAY_CLOCK_LOG %s", path);
    }

    std::vector<std::string> names = platform::ClassRegistry::names();
    bool unity = classExists(names, "UnityAppController");
    bool engine2d = classExists(names, "EAGLView") || classExists(names, "CCEAGLView");

    const SymbolHook hook{"gettimeofday", reinterpret_cast<void*>(&new_gettimeofday), nullptr};
    installSymbolHooks(&hook, 1);

    if (engine2d) engine::log("***** Engine2D Game *****");
    else if (unity) engine::log("***** U3D Game *****");
    else engine::log("***** Not Engine2D/U3D Game *****");

    engine::MainLoop::setFrameStartHook(&rescanLoadedImages);
}

} // namespace

} // namespace speed_overlay
