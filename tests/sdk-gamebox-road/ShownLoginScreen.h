#pragma once
// The game-box login screen controller on a shown window, or null: what the
// road's fixtures look for after a login was asked.

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"

#include <memory>

namespace gbtest {

inline std::shared_ptr<sdk::gamebox::OVAlterLoginVC> shownLoginScreen() {
    for (const auto& window : platform::ui::Application::instance().windows()) {
        if (window->isHidden()) continue;
        auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(window->rootViewController());
        if (!nav) continue;
        for (const auto& vc : nav->viewControllers())
            if (auto login = std::dynamic_pointer_cast<sdk::gamebox::OVAlterLoginVC>(vc)) return login;
    }
    return nullptr;
}

} // namespace gbtest
