#pragma once
// The menu fixture for the paged lists: the fake platform's list routes
// (POST /__lists), the pages' requests in the order sent, and a pager shown
// in the game window as the menu shows it.

#include "MenuServer.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "sdk/gamebox/menu/OVListPager.h"
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"

#include <string>
#include <vector>

namespace gbtest {

class ListServer : public MenuServer {
protected:
    void SetUp() override {
        MenuServer::SetUp();
        ASSERT_TRUE(startServer());
        writePlist();
        gbtest::playAs("u1");
    }
    void TearDown() override {
        if (pager_) pager_->view()->removeFromSuperview();
        pager_.reset();
        MenuServer::TearDown();
    }

    void lists(const std::string& spec) { control("/__lists", spec); }
    // `count` servers shown under `display`, named s1, s2, ...
    static std::string servers(int count, const char* display = "1") {
        std::string out = "[";
        for (int i = 1; i <= count; ++i)
            out += std::string(i > 1 ? "," : "") + R"({"servername": "s)" + std::to_string(i) +
                   R"(", "day": "12-01", "hour": "10:00", "is_display": ")" + display + "\"}";
        return out + "]";
    }

    // The forms sent to the path, in order.
    std::vector<platform::Value> formsTo(const std::string& path) {
        std::vector<platform::Value> out;
        auto seen = requests();
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen.at(i).get("path").asText() == "/sdkapicoupon/" + path) out.push_back(seen.at(i));
        return out;
    }
    std::vector<std::string> pagesAsked(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& entry : formsTo(path)) out.push_back(entry.get("params").get("pagecode").asText());
        return out;
    }
    // Waits until the path has been asked `count` times.
    bool asked(const std::string& path, size_t count) {
        return waitUntil([&] { return countOf(path) >= count; });
    }

    // The pager from the menu's board, shown in the game window.
    template <class Pager>
    std::shared_ptr<Pager> showPager(const char* identifier) {
        auto pager = std::dynamic_pointer_cast<Pager>(platform::ui::Storyboard::instantiate("OVSuspendVC", identifier));
        EXPECT_TRUE(pager);
        if (!pager) return nullptr;
        auto root = game_->rootViewController();
        root->addChildViewController(pager);
        root->view()->addSubview(pager->view());
        pager_ = pager;
        driver_.settle();
        return pager;
    }
    // Logs in and opens the menu from the floating button as a player does.
    std::shared_ptr<sdk::gamebox::OVSuspendVC> openMenuFromButton() {
        script("Home/number", R"([{"encoding": "json", "body": {"a": "0"}}])");
        login();
        EXPECT_TRUE(driver_.tap(platform::ui::Point{660, 130}));
        driver_.advance(1);
        EXPECT_TRUE(driver_.tap(platform::ui::Point{617, 130}));
        driver_.advance(0.5);
        return std::dynamic_pointer_cast<sdk::gamebox::OVSuspendVC>(sdk::gamebox::REZHelperBtn::shared()->menu());
    }
    // Scrolls a list to its end, where the footer asks for the next page.
    void scrollToEnd(const std::shared_ptr<platform::ui::TableView>& table) {
        auto end = table->maximumOffset();
        table->setContentOffset({0, end.y + 1});
        driver_.settle();
    }

    std::shared_ptr<sdk::gamebox::OVListPagerVC> pager_;
};

} // namespace gbtest
