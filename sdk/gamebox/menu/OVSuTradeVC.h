#pragma once
// The menu's trade page ("OVSuTradeVC" on the "OVSuspendVC" board): the
// players' listings from "Transaction/lists" ("type" "ios"), page by page
// as every menu list. Its table is the scene's own (filling the page) with
// two sections: the head row (OVSuTradeHeadCell, 82 high, whatever the
// data) and one OVTradeCell (125 high) per listing; the footer's no-more-data
// title is "—— 我是有底线的 ——". Tapping a listing opens
// "zorbBox://tradeDetail_<tradeId>" in the box app, or its download page.
//
// Ownership: the menu container holds the page; the page holds its view,
// whose table it holds weakly. Threads: main thread only.

#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/menu/OVTradeCell.h"

namespace sdk::gamebox {

class OVSuTradeVC : public OVListPage<OVSuTradeModel> {
public:
    static constexpr const char* kIdentifier = "OVSuTradeVC";
    static constexpr const char* kNoMoreData = "—— 我是有底线的 ——";

    int numberOfSections(platform::ui::TableView&) override { return 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    std::string listPath() const override;
    void addListParameters(platform::Value& form) const override;

private:
    void initTableView();
    std::weak_ptr<platform::ui::TableView> sceneTable_;
};

} // namespace sdk::gamebox
