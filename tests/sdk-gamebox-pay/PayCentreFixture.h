#pragma once
// The pay tests' fixture: the account server with the SDK's resource bundle
// in the app, "player01" signed in, no SDK window or floating button left
// from another test, pay centres opened with callbacks that record their
// outcome, and the player's taps on a centre and its voucher chooser.

#include "AccountServer.h"
#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/OVCouponsVC.h"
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

// A pay-ways reply offering the codes of `data` (a JSON array of {"z"}).
inline std::string ways(const std::string& data, const std::string& discount = "\"0.95\"",
                        const std::string& djq = "\"12.5\"") {
    return R"({"code": "1", "msg": "ok", "ttb": "100", "djq": )" + djq + R"(, "discount": )" + discount +
           R"(, "data": )" + data + "}";
}

class PayCentreFixture : public gbtest::AccountServer {
protected:
    void SetUp() override {
        AccountServer::SetUp();
        std::filesystem::copy(testsupport::sourceFile("sdk/gamebox/resources/DEROD.bundle"),
                              scratch_ / "App.app/DEROD.bundle", std::filesystem::copy_options::recursive);
        writePlist();
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        gbtest::playAs("player01");
    }
    void TearDown() override {
        sdk::gamebox::REZWindowManager::shared().reset();
        sdk::gamebox::REZHelperBtn::resetShared();
        AccountServer::TearDown();
    }
    // The pay entry for `amount` of the test's goods; `order` is the
    // caller's order id, which the platform's order carries.
    static void openCentre(const std::string& amount, Outcome& o, const std::string& order = "cp9") {
        sdk::gamebox::OVNewPayVC::loadToPayVCWithroleid(
            "role1", "srv1", amount, order, "元宝", "60元宝",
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
    // Opens a centre for `amount` over the scripted pay-ways reply `ways`
    // and waits until the reply is handled.
    std::shared_ptr<sdk::gamebox::OVNewPayVC> openWith(const std::string& amount, const std::string& ways, Outcome& o) {
        script("pay/getPayWayios", "[{\"body\": " + ways + "}]");
        openCentre(amount, o);
        driver_.advance(0.5);
        auto all = centres();
        if (all.empty()) return nullptr;
        auto centre = all.back();
        waitUntil([&] { return centre->hud() == nullptr; });
        driver_.advance(0.5);
        return centre;
    }
    // The back arrow in the centre's navigation bar.
    static std::shared_ptr<platform::ui::View> backButton(platform::ui::ViewController& centre) {
        auto item = centre.navigationItem().leftBarButtonItem;
        if (!item || !item->customView || item->customView->subviews().empty()) return nullptr;
        return item->customView->subviews().front();
    }
    // Taps the row of a pay style.
    bool tapRow(const sdk::gamebox::OVNewPayVC& centre, unsigned style) {
        bool tapped = driver_.tap(centre.rowButton(style));
        driver_.settle();
        return tapped;
    }
    // Opens the voucher chooser with its button (the scripted reply, or the
    // fake's own vouchers for "") and waits for its list.
    std::shared_ptr<sdk::gamebox::OVCouponsVC> openChooser(sdk::gamebox::OVNewPayVC& centre, const std::string& reply,
                                                           size_t rows) {
        if (!reply.empty()) script("pay/getcoupons", reply);
        EXPECT_TRUE(driver_.tap(centre.couponsBtn()));
        driver_.advance(0.5);
        auto chooser = std::dynamic_pointer_cast<sdk::gamebox::OVCouponsVC>(centre.presentedViewController());
        if (!chooser) return nullptr;
        EXPECT_TRUE(waitUntil([&] { return chooser->dataSource().size() == rows; }));
        driver_.settle();
        return chooser;
    }
    // The cell of a row shown in the chooser.
    static std::shared_ptr<sdk::gamebox::OVCouponsCell> chooserCell(sdk::gamebox::OVCouponsVC& chooser, int row) {
        auto table = chooser.tableView();
        table->scrollToRow({0, row}, false);
        return std::dynamic_pointer_cast<sdk::gamebox::OVCouponsCell>(table->cellForRow({0, row}));
    }
    // Taps the choose button of a row shown in the chooser.
    bool chooseRow(sdk::gamebox::OVCouponsVC& chooser, int row) {
        auto cell = chooserCell(chooser, row);
        return cell && driver_.tap(cell->btn());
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
