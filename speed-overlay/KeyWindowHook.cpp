/*
 * Replaces the application's key-window lookup at load time and keeps the implementation it
 * displaced for use as a fallback. Each lookup takes one list of windows, logs it whole, then
 * searches that same list, so the log shows what the choice was made from.
 */
#include "speed-overlay/KeyWindowHook.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <string>

namespace speed_overlay {

namespace {

platform::ui::Application::KeyWindowImplementation platformKeyWindow;

std::string describe(const std::vector<std::shared_ptr<platform::ui::Window>>& windows) {
    std::string text = "(";
    for (const auto& window : windows) {
        platform::ui::Rect f = window->frame();
        char line[160];
        // Only the opening parenthesis is there before the first window, so size 1 means no
        // separator; an empty list gives "()". A description over 159 characters is cut short.
        snprintf(line, sizeof line, "%s<%s: %p; frame = (%g %g; %g %g); hidden = %s>", text.size() > 1 ? ", " : "",
                 window->className().c_str(), static_cast<void*>(window.get()), f.x, f.y, f.width, f.height,
                 window->isHidden() ? "YES" : "NO");
        text += line;
    }
    return text + ")";
}

bool isKeyboardWindow(const platform::ui::Window& window) {
    return window.className() == "UIRemoteKeyboardWindow" || window.className() == "UITextEffectsWindow";
}

// Priority 301 runs just after the clock redirection's constructor at 300.
__attribute__((constructor(301))) void installAtLoad() { installKeyWindowHook(); }

} // namespace

void installKeyWindowHook() {
    platformKeyWindow = platform::ui::Application::instance().setKeyWindowImplementation(&overlayKeyWindow);
}

std::shared_ptr<platform::ui::Window> overlayKeyWindow() {
    auto& application = platform::ui::Application::instance();
    auto windows = application.windows();
    engine::log("app.windows: %s", describe(windows).c_str());
    platform::ui::Rect screen = application.screenBounds();
    // Walked backwards: of two matching windows, the later in the list wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        if (isKeyboardWindow(*window) || window->isHidden()) continue;
        platform::ui::Rect b = window->bounds();
        // Exact match, origin included: 320x460 on a 320x480 screen is passed over.
        if (b.x == screen.x && b.y == screen.y && b.width == screen.width && b.height == screen.height) return window;
    }
    return platformKeyWindow ? platformKeyWindow() : application.defaultKeyWindow();
}

} // namespace speed_overlay
