#pragma once
// The floating-button fixture (fake platform, bundle with "OV.plist" and
// DEROD.bundle, user defaults in a scratch folder, a landscape game window,
// manual clocks) plus what the channel adapter's tests read: every
// kChannel... notification posted, the cooperator of a fresh process, the
// login screen the facade opened, and the engine's files rooted at the
// scratch bundle (Info.plist).

#include "MenuServer.h"
#include "ShownLoginScreen.h"

#include "engine/files/FileUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/AggregatorTypes.h"
#include "sdk/gamebox/account/AggregatorChannel.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/pay/OVPayPlug.h"

#include <vector>

namespace gbtest {

class RoadFixture : public MenuServer {
protected:
    void SetUp() override {
        MenuServer::SetUp();
        writePlist();
        sdk::gamebox::AggregatorChannelCooperator::defaultCooperater().reset();
        sdk::gamebox::OVPayPlug::sharedInstance().reset();
        auto& files = *engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath(scratch_ / "App.app/");
        files.setSearchPaths({});
        files.purgeCachedEntries();
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {sdk::kChannelInitDidFinishedNotification, sdk::kChannelLoginNotification,
                                 sdk::kChannelLogoutNotification, sdk::kChannelRechargeResultNotification})
            tokens_.push_back(center.addObserver(name, [this](const platform::Notification& n) { posted_.push_back(n); }));
    }
    void TearDown() override {
        for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
        closeWindowsButTheGame();
        sdk::gamebox::AggregatorChannelCooperator::defaultCooperater().reset();
        MenuServer::TearDown();
    }

    // The adapter's payment of 6 for "Gems" (the game's order "cp-1") by
    // role "r1" on server "s1"; buyOrderId's answer.
    static int64_t buyGems(const std::string& orderId) {
        sdk::AggregatorChannelProductInfo product;
        product.amount = 6;
        product.productName = "Gems";
        product.productOrderID = "cp-1";
        sdk::AggregatorChannelRoleInfo role;
        role.gameRoleID = "r1";
        role.serverId = "s1";
        return sdk::gamebox::AggregatorChannel::defaultChannel().buyOrderId(orderId, product, role);
    }
    // The login screen controller on screen, or null.
    static std::shared_ptr<sdk::gamebox::OVAlterLoginVC> loginScreen() { return shownLoginScreen(); }
    // Hides every window but the game's (login screens left open by a test).
    void closeWindowsButTheGame() {
        for (const auto& window : platform::ui::Application::instance().windows()) {
            if (window == game_) continue;
            auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(window->rootViewController());
            if (nav)
                for (const auto& vc : nav->viewControllers())
                    if (auto login = std::dynamic_pointer_cast<sdk::gamebox::OVAlterLoginVC>(vc))
                        login->goBackToPreviousWindow();
        }
        driver_.advance(1);
    }

    std::vector<platform::Notification> posted_;
    std::vector<platform::NotificationCenter::ObserverToken> tokens_;
};

} // namespace gbtest
