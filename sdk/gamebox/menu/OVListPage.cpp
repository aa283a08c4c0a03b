/*
 * Runs a paged list: it sets up the table with its refresh header and load-more footer, requests
 * pages and feeds the replies to the page's own hooks. The header asks for page 1 and the footer
 * for the next page; both go through request, whose reply ends in takeReply or failed. The page
 * counters are shared state: loadMoreData advances the current page, a reply overwrites both
 * counters, and checkFooterState compares them to decide whether the footer can load again.
 */
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

Color listAccentColor() { return {1.0, 127.0 / 255.0, 0.0, 1.0}; }

// A missing or null value gives an empty string; a value that is not text is converted to its
// description.
std::string listText(const Value& entry, const std::string& key) {
    const Value& value = entry.get(key);
    if (value.isNull()) return {};
    if (value.type() == Value::Type::Text) return value.asText();
    return platform::description(value);
}

double OVListPageVC::listAreaHeight() {
    Rect screen = Application::instance().screenBounds();
    const auto& device = platform::DeviceProfile::current();
    double bar = device.systemVersionNumber() >= 11.0f && device.safeAreaBottom > 0 ? 83 : 44;
    // Only portrait gives up another 44 points: a screen 812 high with a bottom inset on system 11
    // or later leaves 812 - 83 - 44 = 685.
    double p = screen.height > screen.width ? 44 : 0;
    return screen.height - bar - p;
}

void OVListPageVC::addUserName(Value& form) {
    // The open account session's: the menu and its pages are the played session's.
    if (auto user = AccountSession::account().userName; user && !user->isNull())
        form.set("username", user->type() == Value::Type::Text ? user->asText() : platform::description(*user));
}

void OVListPageVC::setUpTable(Rect frame, const std::vector<std::string>& cellNibs,
                              const std::string& noMoreDataTitle) {
    auto table = TableView::create(frame);
    view()->addSubview(table);
    installTable(table, cellNibs, noMoreDataTitle);
}

void OVListPageVC::installTable(const std::shared_ptr<TableView>& table, const std::vector<std::string>& cellNibs,
                                const std::string& noMoreDataTitle, bool beginRefreshing) {
    FAIL_IF(!table, , "no table for the list '%s'", listPath().c_str());
    tableView_ = table;
    // Needs the page to be held by a shared_ptr already, so this cannot run from a constructor.
    auto self = std::static_pointer_cast<OVListPageVC>(shared_from_this());
    table->setDataSource(self);
    table->setDelegate(self);
    table->setSeparatorStyle(TableView::SeparatorStyle::None);
    for (const auto& nib : cellNibs)
        table->registerCell(nib, [nib](const std::string&) {
            return std::dynamic_pointer_cast<TableViewCell>(Nib::load(nib));
        });
    std::weak_ptr<OVListPageVC> weak = self;
    header_ = RefreshHeader::attach(table, [weak] {
        if (auto page = weak.lock()) page->loadNewData();
    });
    footer_ = LoadMoreFooter::attach(table, [weak] {
        if (auto page = weak.lock()) page->loadMoreData();
    });
    footer_->setTriggerFraction(0);
    // Stays hidden until a refresh succeeds, so no further page can be pulled before the first one
    // has arrived.
    footer_->setHidden(true);
    footer_->setTitle(noMoreDataTitle, RefreshState::NoMoreData);
    if (beginRefreshing) header_->beginRefreshing();
}

void OVListPageVC::loadNewData() { request(1, true); }

void OVListPageVC::loadMoreData() {
    // Advanced before sending and kept on failure, as the platform's pages do.
    ++currentPage_;
    request(currentPage_, false);
}

void OVListPageVC::request(uint64_t page, bool refresh) {
    Value form = Value::dictionary();
    if (auto game = ShareVale::sharedInstance().gameID(); game && !game->isNull())
        form.set("gid", game->type() == Value::Type::Text ? game->asText() : platform::description(*game));
    if (pageCodeAsNumber_)
        form.set("pagecode", Value(int64_t(page)));
    else
        form.set("pagecode", std::to_string(page));
    // Runs after the common fields are set, so the hook sees the game and page number already in
    // the form.
    addListParameters(form);
    // The page may be closed before the reply comes; the callbacks then find no page and do
    // nothing.
    std::weak_ptr<OVListPageVC> weak = std::static_pointer_cast<OVListPageVC>(shared_from_this());
    REZSdpNetTool::sharedTool().PostWithURLString(
        listPath(), form,
        [weak, refresh](const Value& reply) {
            auto page = weak.lock();
            if (!page) return;
            if (reply.type() != Value::Type::Dictionary) {
                engine::log("list reply of '%s' is no object", page->listPath().c_str());
                page->failed(refresh);
                return;
            }
            page->takeReply(reply, refresh);
        },
        [weak, refresh](const std::string&) {
            if (auto page = weak.lock()) page->failed(refresh);
        });
}

// Ends only the indicator of the request that failed. Rows and counters stay as they are, and a
// failed first refresh leaves the footer hidden.
void OVListPageVC::failed(bool refresh) {
    if (refresh) {
        if (header_) header_->endRefreshing();
    } else if (footer_) {
        footer_->endRefreshing();
    }
}

void OVListPageVC::takeReply(const Value& reply, bool refresh) {
    // The hook runs while the counters and items are still those of the previous reply.
    willTakeReply(reply, refresh);
    totalPage_ = uint64_t(codes::asInteger(reply.get("total_page")));
    currentPage_ = uint64_t(codes::asInteger(reply.get("now_page")));
    // The items must be taken before reloadData, which makes the table ask for its rows again.
    takeItems(reply.get("lists"), refresh);
    if (refresh) {
        if (header_) header_->endRefreshing();
        if (footer_) footer_->setHidden(false);
    }
    if (tableView_) tableView_->reloadData();
    checkFooterState();
}

void OVListPageVC::checkFooterState() {
    if (!footer_) return;
    // Page 3 of 3 shows the no-more title, page 2 of 3 allows another load, and an empty list
    // reported as 0 of 0 also counts as finished.
    if (currentPage_ >= totalPage_) {
        footer_->endRefreshing();
        footer_->endRefreshingWithNoMoreData();
    } else {
        // A refresh after the last page makes the footer ready again.
        footer_->resetNoMoreData();
        footer_->endRefreshing();
    }
}

} // namespace sdk::gamebox
