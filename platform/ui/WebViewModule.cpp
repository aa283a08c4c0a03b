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

bool hasDisplay() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

void registerWebViewModule(WebViewModuleHooks h) { hooks() = h; }

bool loadWebViewModule() {
    if (registered()) return true;
    static bool tried = false;
    if (tried) return false;
    tried = true;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    FAIL_IF(ec, false, "web view: cannot find the executable's folder: %s", ec.message().c_str());
    std::string path = (exe.parent_path() / kModuleName).string();
    // The module's static initialisation registers the back end; it stays
    // loaded for the life of the process (WebKit's threads outlive any page).
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    FAIL_IF(!handle, false, "web view: no WebKitGTK back end, pages use the null back end: %s", dlerror());
    FAIL_IF(!registered(), false, "web view: %s registered no back end", path.c_str());
    return true;
}

void prepareWebViewModule() {
    if (!hasDisplay()) return;
    if (loadWebViewModule()) hooks().prepare();
}

bool webViewModuleStarted() { return registered() && hooks().started && hooks().started(); }

} // namespace platform::ui
