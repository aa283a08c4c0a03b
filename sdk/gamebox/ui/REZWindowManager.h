#pragma once
// The game-box SDK's own windows under string keys (held strongly while
// registered), shown, hidden and destroyed by key, and the rule that says
// which window is in front for the SDK's screens and toasts: the front-most
// window that is shown, opaque and exactly as large as the screen, else the
// key window (which may be null: callers then do nothing).
//
// Threads: main thread only.

#include "platform/ui/Window.h"

#include <map>
#include <memory>
#include <string>

namespace sdk::gamebox {

class REZWindowManager {
public:
    static REZWindowManager& shared();

    static std::shared_ptr<platform::ui::Window> topWindow();
    static std::shared_ptr<platform::ui::Window> windowForKey(const std::string& key);
    static void saveWindow(std::shared_ptr<platform::ui::Window> window, const std::string& key);
    static void showWindowForKey(const std::string& key);
    static void hideWindowForKey(const std::string& key);
    // Hides it, dismisses what its root controller presents (at once, no
    // completion), drops the root controller and forgets the key.
    static void destroyWindowForKey(const std::string& key);

    size_t count() const { return windowDic_.size(); }
    // Forgets every window (tests).
    void reset() { windowDic_.clear(); }

private:
    REZWindowManager() = default;
    std::map<std::string, std::shared_ptr<platform::ui::Window>> windowDic_;
};

} // namespace sdk::gamebox
