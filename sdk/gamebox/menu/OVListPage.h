#pragma once
// The menu's paged lists (gifts, server openings, trade listings, vouchers):
// one way of fetching rows for all of them. Each page asks its path with a
// form POST (REZSdpNetTool: the JSON content types plus "text/html") of
// "gid", "pagecode" and its own keys; a reply is a JSON object with
// "total_page", "now_page" and "lists". A pull-down header reloads page 1
// (replacing every row); an automatic footer appends the next page.
//
// Kept as the platform's pages behave: a load-more advances `currentPage`
// before it sends and keeps the advance when it fails (the failed page is
// skipped); a reply's "now_page" is adopted whatever was asked; a refresh
// and a load-more that overlap each apply their reply as it arrives. A
// reply for a page that is gone is dropped (callbacks hold the page
// weakly); a reply whose top level is no object fails like a transport
// error. "total_page" and "now_page" are read as integers (texts or
// numbers; missing gives 0) into unsigned fields.
//
// OVListPage<Item> adds the rows: every dictionary of "lists" becomes an
// Item through Item::fromDictionary (each field from the key of its name,
// numbers as their "%@" text: listText).
//
// Ownership: a page owns its table, header, footer and rows; its parent
// controller owns the page. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdk::gamebox {

// The accent colour of the menu's list pages: RGB (1, 127/255, 0).
platform::ui::Color listAccentColor();

// A reply value as an item's text field: a text as it is, a number (or a
// truth value) by its description, absent or null as "".
std::string listText(const platform::Value& entry, const std::string& key);

class OVListPageVC : public platform::ui::ViewController,
                     public platform::ui::TableViewDataSource,
                     public platform::ui::TableViewDelegate {
public:
    // The height the code-built lists are measured from, taken from the
    // screen and the device profile: H − bar − p, where bar is 83 on
    // system 11 or later with a bottom safe-area inset, else 44, and p is
    // 44 on a screen taller than wide, else 0.
    static double listAreaHeight();

    // Reload from page 1 (the header's action).
    void loadNewData();
    // Fetch and append the next page (the footer's action).
    void loadMoreData();
    // The footer's state after a reply: no more data once the current page
    // reaches the page count (unsigned), else ready again.
    void checkFooterState();
    // What a successful reply does; also how fixture data is shown.
    void takeReply(const platform::Value& reply, bool refresh);

    uint64_t currentPage() const { return currentPage_; }
    uint64_t totalPage() const { return totalPage_; }
    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_; }
    std::shared_ptr<platform::ui::RefreshHeader> header() const { return header_; }
    std::shared_ptr<platform::ui::LoadMoreFooter> footer() const { return footer_; }
    // The number of rows the page holds now.
    virtual size_t itemCount() const = 0;

protected:
    // The page's path after the API base ("Card/lists").
    virtual std::string listPath() const = 0;
    // Adds the page's own keys to the form (absent values left out).
    virtual void addListParameters(platform::Value& /*form*/) const {}
    // Replaces (refresh) or extends the rows with the reply's "lists".
    virtual void takeItems(const platform::Value& lists, bool refresh) = 0;
    // A successful reply before the shared steps ("auto" of the server lists).
    virtual void willTakeReply(const platform::Value& /*reply*/, bool /*refresh*/) {}

    // Sets the table up (frame, this page as its source and delegate, no
    // separators, each cell's nib registered under its name, the header,
    // the footer hidden with `noMoreDataTitle`) and begins the header's
    // refresh, which sends page 1.
    void setUpTable(platform::ui::Rect frame, const std::vector<std::string>& cellNibs,
                    const std::string& noMoreDataTitle = "");
    // The same over a table the page already has (a storyboard's). A page
    // that asks its first page itself passes beginRefreshing false: the
    // header then stays idle during that first load.
    void installTable(const std::shared_ptr<platform::ui::TableView>& table, const std::vector<std::string>& cellNibs,
                      const std::string& noMoreDataTitle = "", bool beginRefreshing = true);
    // "pagecode" goes into the form as a number instead of a text (the same
    // digits on the wire; a page whose platform code sends a number says so).
    void setPageCodeAsNumber(bool asNumber) { pageCodeAsNumber_ = asNumber; }

    // Adds "username" (the logged-in account) when there is one.
    static void addUserName(platform::Value& form);

private:
    void request(uint64_t page, bool refresh);
    void failed(bool refresh);

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::ui::RefreshHeader> header_;
    std::shared_ptr<platform::ui::LoadMoreFooter> footer_;
    uint64_t currentPage_ = 0;
    uint64_t totalPage_ = 0;
    bool pageCodeAsNumber_ = false;
};

template <class Item>
std::vector<std::shared_ptr<Item>> mapListItems(const platform::Value& lists) {
    std::vector<std::shared_ptr<Item>> items;
    if (lists.type() != platform::Value::Type::Array) return items;
    for (size_t i = 0; i < lists.size(); ++i)
        if (lists.at(i).type() == platform::Value::Type::Dictionary) items.push_back(Item::fromDictionary(lists.at(i)));
    return items;
}

template <class Item>
class OVListPage : public OVListPageVC {
public:
    using ItemPtr = std::shared_ptr<Item>;
    const std::vector<ItemPtr>& dataSource() const { return dataSource_; }
    size_t itemCount() const override { return dataSource_.size(); }
    int numberOfRows(platform::ui::TableView&, int) override { return int(dataSource_.size()); }

protected:
    void takeItems(const platform::Value& lists, bool refresh) override {
        auto items = mapListItems<Item>(lists);
        if (refresh) dataSource_ = std::move(items);
        else dataSource_.insert(dataSource_.end(), items.begin(), items.end());
    }
    // The item of a row, or null past the end.
    ItemPtr itemAt(int row) const {
        return row >= 0 && size_t(row) < dataSource_.size() ? dataSource_[size_t(row)] : nullptr;
    }

    std::vector<ItemPtr> dataSource_;
};

} // namespace sdk::gamebox
