/*
 * Keeps windows in one map under string keys and picks the window that is in front. The static
 * methods work on the map of the single shared manager, and the show, hide and destroy calls look
 * their window up through windowForKey, so an unknown key has no effect.
 */
#include "sdk/gamebox/ui/REZWindowManager.h"

#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewController.h"

#include <cassert>

namespace sdk::gamebox {

using platform::ui::Application;
using platform::ui::Window;

REZWindowManager& REZWindowManager::shared() {
    static REZWindowManager manager; // made once, thread-safe
    return manager;
}

std::shared_ptr<Window> REZWindowManager::topWindow() {
    assert(platform::ui::isMainThread());
    auto& app = Application::instance();
    auto windows = app.windows();
    platform::ui::Rect screen = app.screenBounds();
    // Walks the list from its end, where the front-most window is.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& window = *it;
        if (!window->isHidden() && window->isOpaque() && window->bounds() == screen) return window;
    }
    return app.keyWindow();
}

std::shared_ptr<Window> REZWindowManager::windowForKey(const std::string& key) {
    auto& dic = shared().windowDic_;
    auto it = dic.find(key);
    return it == dic.end() ? nullptr : it->second;
}

void REZWindowManager::saveWindow(std::shared_ptr<Window> window, const std::string& key) {
    // An existing entry under the same key is replaced, without the old window being hidden or
    // dismissed.
    shared().windowDic_[key] = std::move(window);
}

void REZWindowManager::showWindowForKey(const std::string& key) {
    if (auto window = windowForKey(key)) window->setHidden(false);
}

void REZWindowManager::hideWindowForKey(const std::string& key) {
    if (auto window = windowForKey(key)) window->setHidden(true);
}

void REZWindowManager::destroyWindowForKey(const std::string& key) {
    if (auto window = windowForKey(key)) {
        window->setHidden(true);
        // Must come before the root controller is dropped, since what it presents is reached
        // through it.
        if (auto root = window->rootViewController(); root && root->presentedViewController()) root->dismiss(false);
        window->setRootViewController(nullptr);
    }
    // Outside the check, so that a key saved with a null window goes too.
    shared().windowDic_.erase(key);
}

} // namespace sdk::gamebox
