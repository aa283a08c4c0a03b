/*
 * Lays out the messages page by hand and plugs it into the paged list it inherits from OVListPage.
 * loadView keeps a weak reference to the table it builds, and viewDidLoad passes that table to
 * installTable before asking for the first page, so the view has to exist before the list is set
 * up. The list is described through listPath and addListParameters, and the row methods read its
 * models back with itemAt. Leaving goes through the remove block set by whoever opened the page.
 */
#include "sdk/gamebox/menu/OVSuHomeMsgVC.h"

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/menu/OVPageRoot.h"
#include "sdk/gamebox/net/ApiPaths.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// The comma expression registers the factory during static initialisation and then gives the
// constant its value; loadView names the constant only so that it counts as used.
const bool registered = (Storyboard::registerController("OVSuspendVC", OVSuHomeMsgVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuHomeMsgVC>(); }),
                         true);

constexpr Color kBackground{245 / 255.0, 245 / 255.0, 245 / 255.0, 1};

} // namespace

void OVSuHomeMsgVC::loadView() {
    (void)registered;
    Rect screen = Application::instance().screenBounds();
    auto root = std::make_shared<OVPageRoot>(Rect{0, 0, 300, screen.height});
    root->setName("OVSuHomeMsgVC");
    root->setBackgroundColor(kBackground);
    auto bar = View::create({0, 0, 300, 44});
    bar->setBackgroundColor(Color::white());
    root->addSubview(bar);
    auto title = Label::create({60, 0, 180, 44});
    title->setName("OVSuHomeMsgVC.titleL");
    title->setText("消息");
    title->setFontSize(17);
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    auto back = Button::create({0, 0, 60, 44});
    back->setName("OVSuHomeMsgVC.back");
    back->setTitle("返回");
    back->setTitleColor(Color::black());
    back->setFontSize(15);
    // The handler sits inside the page's own view tree, so a strong capture here would make the
    // page keep itself alive.
    std::weak_ptr<ViewController> self = weak_from_this();
    back->setTouchUpInsideTarget([self](Button&) {
        if (auto page = std::dynamic_pointer_cast<OVSuHomeMsgVC>(self.lock())) page->goBack();
    });
    bar->addSubview(back);
    back_ = back;
    auto table = TableView::create({0, 44, 300, screen.height - 44});
    table->setName("OVSuHomeMsgVC.tableView");
    table->setBackgroundColor(kBackground);
    root->addSubview(table);
    root->setFillingView(table);
    // Held weakly: the root view keeps the table alive once the local pointer is gone.
    sceneTable_ = table;
    setView(root);
}

void OVSuHomeMsgVC::viewDidLoad() {
    ViewController::viewDidLoad();
    initTableView();
    // The first page is asked directly: the header stays idle meanwhile and
    // its end-of-refreshing on the reply finds it so.
    loadNewData();
}

void OVSuHomeMsgVC::initTableView() {
    auto table = sceneTable_.lock();
    if (!table) return;
    table->setShowsVerticalScrollIndicator(false);
    table->setRowHeight(OVSuHomeMsgCell::kHeight);
    // Has to be set before viewDidLoad calls loadNewData, which sends the first page code.
    setPageCodeAsNumber(true);
    installTable(table, {OVSuHomeMsgCell::kNib}, "", false);
}

void OVSuHomeMsgVC::viewDidAppear(bool animated) {
    OVListPage::viewDidAppear(animated);
    subpage::slideIn(*this);
}

std::string OVSuHomeMsgVC::listPath() const { return api::kNewsLists; }

void OVSuHomeMsgVC::addListParameters(Value& form) const { form.set("num", kNum); }

void OVSuHomeMsgVC::goBack() {
    // Without a block the back control does nothing; OVSuHomeVC::loadMsgVC installs
    // subpage::slideOut here.
    if (removeBlock_) removeBlock_(shared_from_this());
}

void OVSuHomeMsgVC::loadWebVcWithUrl(const std::string& url, const std::string& name) {
    subpage::loadWebVcWithUrl(*this, url, name);
}

std::shared_ptr<TableViewCell> OVSuHomeMsgVC::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<OVSuHomeMsgCell>(table.dequeueReusableCell(OVSuHomeMsgCell::kNib));
    // When itemAt has no model for the row, the cell goes back just as it was dequeued.
    if (cell)
        if (auto item = itemAt(path.row)) cell->setModel(item);
    return cell;
}

void OVSuHomeMsgVC::didSelectRow(TableView&, IndexPath path) {
    if (auto item = itemAt(path.row)) loadWebVcWithUrl(item->url, "消息详情");
}

} // namespace sdk::gamebox
