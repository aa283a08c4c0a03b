/*
 * Opens the WebKitGTK module at start-up when there is a display, and passes calls to it through
 * two function pointers. The module fills these in while dlopen runs its static initialisers, so a
 * non-null `prepare` is the sign that a back end is registered. prepareWebViewModule() also
 * records a missing display, which reportNoWebViewModule() reads later.
 */
#include "platform/ui/WebViewModule.h"

#include "engine/foundation/Log.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform::ui {

namespace {

constexpr const char* kModuleName = "libgame-runtime-webkit.so";

WebViewModuleHooks& hooks() {
    static WebViewModuleHooks h;
    return h;
}

bool registered() { return hooks().prepare != nullptr; }

// A variable that is set but empty counts as no display.
bool hasDisplay() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool s_prepared = false;
bool s_headless = false;

bool loadWebViewModule() {
    if (registered()) return true;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    FAIL_IF(ec, false, "web view: cannot find the executable's folder: %s", ec.message().c_str());
    std::string path = (exe.parent_path() / kModuleName).string();
    // The module's static initialisation registers the back end; it stays
    // loaded for the life of the process (WebKit's threads outlive any page).
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    FAIL_IF(!handle, false, "web view: no WebKitGTK back end, pages use the null back end: %s", dlerror());
    // dlopen can succeed on a library that registers nothing, so the hooks are looked at again.
    FAIL_IF(!registered(), false, "web view: %s registered no back end", path.c_str());
    return true;
}

} // namespace

void registerWebViewModule(WebViewModuleHooks h) { hooks() = h; }

void prepareWebViewModule() {
    if (s_prepared) return;
    // Set before the attempt, so one that fails is not repeated.
    s_prepared = true;
    s_headless = !hasDisplay();
    if (s_headless) return;
    if (loadWebViewModule()) hooks().prepare();
}

void reportNoWebViewModule() {
    static bool reported = false;
    if (reported || !s_headless) return;
    reported = true;
    engine::log("web view: no display, pages use the null back end and fail their loads");
}

bool webViewModuleStarted() { return registered() && hooks().started && hooks().started(); }

} // namespace platform::ui
