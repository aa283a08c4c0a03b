/*
 * Shows the trade listings below a fixed head row, as two sections of one table. loadView builds
 * the table and viewDidLoad hands it to the list base class, so the base works on the scene's
 * table. Listing rows are read from dataSource_, while the head row does not depend on it.
 */
#include "sdk/gamebox/menu/OVSuTradeVC.h"

#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/net/ApiPaths.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

const bool registered = (Storyboard::registerController("OVSuspendVC", OVSuTradeVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuTradeVC>(); }),
                         true);

constexpr Color kBackground{245 / 255.0, 245 / 255.0, 245 / 255.0, 1};

} // namespace

// The scene: a 300-point-wide page as tall as the menu's lists, its table
// filling it.
void OVSuTradeVC::loadView() {
    (void)registered;
    double height = listAreaHeight() - 44;
    auto root = View::create({0, 0, 300, height});
    root->setName("OVSuTradeVC");
    root->setBackgroundColor(kBackground);
    auto table = TableView::create({0, 0, 300, height});
    table->setName("OVSuTradeVC.tableView");
    table->setBackgroundColor(kBackground);
    root->addSubview(table);
    // Weak because the root view already owns the table; the pointer is good for as long as that
    // view lives.
    sceneTable_ = table;
    setView(root);
}

void OVSuTradeVC::viewDidLoad() {
    ViewController::viewDidLoad();
    initTableView();
}

void OVSuTradeVC::initTableView() {
    auto table = sceneTable_.lock();
    if (!table) return;
    table->setContentInset({0, 0, 8, 0});
    table->setRowHeight(145);
    // These two nibs are the ones cellForRow dequeues, so a new kind of cell must be added here
    // too.
    installTable(table, {OVSuTradeHeadCell::kNib, OVTradeCell::kNib}, kNoMoreData);
}

std::string OVSuTradeVC::listPath() const { return api::kTransactionLists; }

void OVSuTradeVC::addListParameters(Value& form) const { form.set("type", "ios"); }

// The head counts as one row even while dataSource_ is empty, so it shows before any listing
// arrives.
int OVSuTradeVC::numberOfRows(TableView&, int section) { return section == 0 ? 1 : int(dataSource_.size()); }

double OVSuTradeVC::heightForRow(TableView&, IndexPath path) {
    return path.section == 0 ? OVSuTradeHeadCell::kHeight : OVTradeCell::kHeight;
}

std::shared_ptr<TableViewCell> OVSuTradeVC::cellForRow(TableView& table, IndexPath path) {
    if (path.section == 0) return table.dequeueReusableCell(OVSuTradeHeadCell::kNib);
    auto cell = std::dynamic_pointer_cast<OVTradeCell>(table.dequeueReusableCell(OVTradeCell::kNib));
    if (cell)
        if (auto item = itemAt(path.row)) cell->setModel(*item);
    return cell;
}

void OVSuTradeVC::didSelectRow(TableView&, IndexPath path) {
    if (path.section != 1) return; // the head row acts through its button
    // The id is appended directly to the prefix, so id "42" ends the address in "42". A row
    // without an item opens nothing.
    if (auto item = itemAt(path.row)) openBoxAppPage(std::string(api::kTradeDetail) + item->tradeId);
}

} // namespace sdk::gamebox
