#pragma once
// The pay tests' fixture: the account server with the SDK's resource bundle
// in the app, "player01" signed in, no SDK window or floating button left
// from another test, and pay centres opened with callbacks that record
// their outcome.

#include "AccountServer.h"
#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace paytest {

struct Outcome {
    int successes = 0, failures = 0;
    std::string message, code, amount;
};

class PayCentreFixture : public gbtest::AccountServer {
protected:
    void SetUp() override {
        AccountServer::SetUp();
        std::filesystem::copy(testsupport::sourceFile("sdk/gamebox/resources/DEROD.bundle"),
                              scratch_ / "App.app/DEROD.bundle", std::filesystem::copy_options::recursive);
        writePlist();
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        sdk::gamebox::ShareVale::sharedInstance().setUserName(platform::Value("player01"));
    }
    void TearDown() override {
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        AccountServer::TearDown();
    }
    // The pay entry for `amount` of the test's goods.
    static void openCentre(const std::string& amount, Outcome& o) {
        sdk::gamebox::OVNewPayVC::loadToPayVCWithroleid(
            "role1", "srv1", amount, "cp9", "元宝", "60元宝",
            [&o](const std::string& m, const std::string& a) {
                ++o.successes;
                o.message = m;
                o.amount = a;
            },
            [&o](const std::string& m, const std::string& c, const std::string& a) {
                ++o.failures;
                o.message = m;
                o.code = c;
                o.amount = a;
            });
    }
    // The centres open now, the first opened first.
    std::vector<std::shared_ptr<sdk::gamebox::OVNewPayVC>> centres() {
        std::vector<std::shared_ptr<sdk::gamebox::OVNewPayVC>> out;
        for (auto c = game_->rootViewController()->presentedViewController(); c; c = c->presentedViewController())
            if (auto nav = std::dynamic_pointer_cast<platform::ui::NavigationController>(c))
                if (auto centre = std::dynamic_pointer_cast<sdk::gamebox::OVNewPayVC>(nav->viewControllers().front()))
                    out.push_back(centre);
        return out;
    }
};

} // namespace paytest
