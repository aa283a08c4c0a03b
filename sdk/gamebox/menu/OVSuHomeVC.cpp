/*
 * Builds the menu's home page and fills it from two chained requests. loadView creates the views
 * at their default heights; viewDidLoad then ties the page to the session being played, registers
 * for the session's end and the real-name notice, and starts loadData. A good reply there runs
 * initUIWithData and only then loadMsgData, so the message rows arrive last. The measured rebate
 * height in realHeight_ drives setHeights both when data arrives and when the text is expanded or
 * collapsed. The real-name form lies on the top window instead of in the page's view, so it has to
 * be taken down separately.
 */
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImageLoader.h"
#include "sdk/gamebox/menu/OVPageRoot.h"
#include "sdk/gamebox/menu/OVSuHomeMsgVC.h"
#include "sdk/gamebox/menu/OVSubPage.h"
#include "sdk/gamebox/menu/OVTradeCell.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/REZWindowManager.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// Runs during static initialisation, so the board can make this page by its identifier without any
// setup call.
const bool registered = (Storyboard::registerController("OVSuspendVC", OVSuHomeVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuHomeVC>(); }),
                         true);

// One measurer shared by all home pages. Being a function-local static, it is constructed on first
// use and does not depend on the initialisation order of other files. While it is empty,
// initUIWithData falls back to the label-height extension.
OVSuHomeVC::HeightMeasurer& measurer() {
    static OVSuHomeVC::HeightMeasurer m;
    return m;
}

constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
constexpr Color kAccent{1.0, 127 / 255.0, 0.0, 1};
constexpr Color kText = rgb(51, 51, 51);

// Puts the page's name before the given one, so "nameL" becomes "OVSuHomeVC.nameL", and attaches
// the label to its parent at once. The order of calls is therefore the stacking order among
// siblings.
std::shared_ptr<Label> label(const std::shared_ptr<View>& parent, Rect frame, const std::string& name, double size,
                             Color colour, const std::string& text = "") {
    auto l = Label::create(frame);
    l->setName("OVSuHomeVC." + name);
    l->setFontSize(size);
    l->setTextColor(colour);
    l->setText(text);
    parent->addSubview(l);
    return l;
}

// A reply value as "%@" prints it.
std::string text(const Value& v) { return v.type() == Value::Type::Text ? v.asText() : platform::description(v); }
// The same for a value that may be absent: "(null)".
std::string shown(const Value& v) { return v.type() == Value::Type::Null ? "(null)" : text(v); }

// An unset or null shared value leaves its key out of the form altogether, so the server is not
// sent a printed null. Values that are not text are sent in their printed form.
void addShared(Value& form, const char* key, const ShareVale::Text& value) {
    if (value && !value->isNull()) form.set(key, text(*value));
}

} // namespace

// Takes effect at the next initUIWithData; heights already applied stay as they are. Passing an
// empty function brings the default measurement back.
void OVSuHomeVC::setHeightMeasurer(HeightMeasurer m) { measurer() = std::move(m); }

OVSuHomeVC::OVSuHomeVC() = default;

// The cover hangs on the top window, not in the page's view, so it would stay on screen after the
// page is gone if it were not removed here. A page whose viewDidLoad never ran has no observer
// token, hence the test before removal.
OVSuHomeVC::~OVSuHomeVC() {
    if (rzObserver_) platform::NotificationCenter::defaultCenter().removeObserver(rzObserver_);
    AccountSession::forget(sessionEnd_);
    if (coverView_) coverView_->removeFromSuperview();
}

// The page owns its buttons, so the handler captures it weakly to avoid a cycle; the locked
// pointer keeps the page alive while the action runs. weak_from_this needs a page already held by
// a shared_ptr, so this cannot be called from the constructor.
std::shared_ptr<Button> OVSuHomeVC::addButton(const std::shared_ptr<View>& parent, Rect frame,
                                              const std::string& name, const std::string& title,
                                              std::function<void(OVSuHomeVC&, Button&)> action) {
    auto b = Button::create(frame);
    b->setName("OVSuHomeVC." + name);
    b->setTitle(title);
    b->setTitleColor(kText);
    b->setFontSize(13);
    std::weak_ptr<ViewController> self = weak_from_this();
    b->setTouchUpInsideTarget([self, action](Button& button) {
        if (auto page = std::dynamic_pointer_cast<OVSuHomeVC>(self.lock())) action(*page, button);
    });
    parent->addSubview(b);
    return b;
}

// The scene: the player's row, the box links, the middle area (activity and
// rebate text), the newest messages and the account switch, in one
// vertical scroll view 597 points tall by default.
void OVSuHomeVC::loadView() {
    (void)registered;
    Rect screen = Application::instance().screenBounds();
    auto root = std::make_shared<OVPageRoot>(Rect{0, 0, 300, screen.height - 49});
    root->setName("OVSuHomeVC");
    root->setBackgroundColor(rgb(245, 245, 245));
    scrollView_ = ScrollView::create(root->bounds());
    scrollView_->setName("OVSuHomeVC.scrollView");
    root->addSubview(scrollView_);
    root->setFillingView(scrollView_);

    auto top = View::create({0, 0, 300, 140});
    top->setBackgroundColor(Color::white());
    scrollView_->addSubview(top);
    userBtn_ = addButton(top, {15, 15, 50, 50}, "userBtn", "", [](OVSuHomeVC& p, Button&) { p.goToUserVC(); });
    userBtn_->setBackgroundColor(rgb(230, 230, 230));
    userBtn_->setCornerRadius(25);
    userBtn_->setClipsToBounds(true);
    nameL_ = label(top, {75, 12, 135, 20}, "nameL", 15, Color::black(), "玩家:");
    ptbL_ = label(top, {75, 36, 135, 16}, "ptbL", 12, rgb(102, 102, 102), "平台币:0个");
    djqL_ = label(top, {75, 54, 135, 16}, "djqL", 12, rgb(102, 102, 102), "代金券:0元");
    rzBtn_ = addButton(top, {215, 12, 75, 24}, "rzBtn", "实名认证", [](OVSuHomeVC& p, Button&) { p.doRzBtnClick(); });
    rzBtn_->setTitleColor(Color::white());
    rzBtn_->setBackgroundColor(kAccent);
    rzBtn_->setCornerRadius(12);
    changeBtn_ = addButton(top, {215, 44, 75, 24}, "changeBtn", "切换账号",
                           [](OVSuHomeVC& p, Button&) { p.changeUser(); });
    changeBtn_->setTitleColor(rgb(239, 86, 81));
    changeBtn_->setCornerRadius(12);
    changeBtn_->setBorderWidth(1);
    changeBtn_->setBorderColor(rgb(239, 86, 81));
    const struct {
        const char* name;
        const char* title;
        void (OVSuHomeVC::*action)();
    } links[] = {
        {"goldStore", "金币商城", &OVSuHomeVC::goToGoldStore},
        {"fanli", "返利申请", &OVSuHomeVC::goToFanli},
        {"goldCoin", "赚金币", &OVSuHomeVC::getGoldCoin},
        {"userCentre", "个人中心", &OVSuHomeVC::goToUserVC},
    };
    // The bound is written out and must match the table above. Four buttons of 75 points, at x 0,
    // 75, 150 and 225, exactly fill the 300-point width, so a further link needs new widths as
    // well.
    for (size_t i = 0; i < 4; ++i) {
        // Copied out of the table because the handler outlives loadView, where the table is a
        // local.
        auto action = links[i].action;
        auto b = addButton(top, {double(i) * 75, 80, 75, 50}, links[i].name, links[i].title,
                           [action](OVSuHomeVC& p, Button&) { (p.*action)(); });
        b->setTitleColor(kAccent);
    }

    midView_ = View::create({0, 150, 300, kMidViewH});
    midView_->setName("OVSuHomeVC.midView");
    midView_->setBackgroundColor(Color::white());
    scrollView_->addSubview(midView_);
    label(midView_, {15, 8, 150, 20}, "activityTitle", 14, Color::black(), "专属活动");
    activityL_ = label(midView_, {15, 30, 270, 36}, "activityL", 13, kAccent);
    activityL_->setNumberOfLines(2);
    // Has the same frame as activityL_ and is added after it, so this untitled button lies over
    // the text and takes the tap.
    auto activity = addButton(midView_, {15, 30, 270, 36}, "activity", "",
                              [](OVSuHomeVC& p, Button&) { p.goToActivityVC(); });
    (void)activity;
    label(midView_, {15, 72, 150, 20}, "fanliTitle", 14, Color::black(), "返利说明");
    checkBtn_ = addButton(midView_, {215, 72, 70, 20}, "checkBtn", "展开",
                          [](OVSuHomeVC& p, Button& b) { p.checkFanli(b); });
    // checkFanli only flips the selected state; the title follows from it.
    checkBtn_->setTitle("收起", ControlState::Selected);
    checkBtn_->setTitleColor(kAccent);
    fanliL_ = label(midView_, {15, 100, kFanliWidth, kFanliMax}, "fanliL", kFanliFont, rgb(102, 102, 102));
    // Zero sets no line limit, so the label's height decides how much text shows, and clipping
    // hides whatever runs past it while collapsed. The collapsed label ends at 100 + 47 = 147,
    // which leaves 13 points below it in the 160-point area; setHeights callers change both
    // heights by the same amount to keep that margin.
    fanliL_->setNumberOfLines(0);
    fanliL_->setClipsToBounds(true);

    // 320 is what setHeights works out for the default middle area: 150 + 160 + 10.
    bottomView_ = View::create({0, 320, 300, 167});
    bottomView_->setName("OVSuHomeVC.bottomView");
    bottomView_->setBackgroundColor(Color::white());
    scrollView_->addSubview(bottomView_);
    label(bottomView_, {15, 8, 150, 20}, "msgTitle", 14, Color::black(), "最新消息");
    moreBtn_ = addButton(bottomView_, {215, 8, 70, 20}, "moreBtn", "更多", [](OVSuHomeVC& p, Button&) { p.doMore(); });
    moreBtn_->setTitleColor(kAccent);

    setView(root);
    // Comes last because setHeights dereferences the rebate label, both areas and the scroll view.
    setHeights(kFanliMax, kMidViewH, kContentH);
}

void OVSuHomeVC::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<ViewController> self = weak_from_this();
    // Taken before anything else because loadData checks this session first, and the real-name
    // form is later given the same one.
    session_ = AccountSession::played();
    sessionEnd_ = AccountSession::whenEnded(session_, [self] {
        auto page = std::dynamic_pointer_cast<OVSuHomeVC>(self.lock());
        if (!page) return;
        // The notice has been delivered, so the destructor has no live token left to forget.
        page->sessionEnd_ = 0;
        // The form's cover lies on the top window, outside the menu.
        if (page->coverView_) page->coverView_->removeFromSuperview();
    });
    rzObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kRzNotification, [self](const platform::Notification&) {
            if (auto page = std::dynamic_pointer_cast<OVSuHomeVC>(self.lock())) page->RzUpdated();
        });
    loadData();
    UIButtonOVImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*checkBtn_, UIButtonOVImageTitleSpacing::ImageRight, 5);
    UIButtonOVImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*moreBtn_, UIButtonOVImageTitleSpacing::ImageRight, 5);
    // tableView() creates the table on its first call, so it makes no difference whether
    // takeMessages or this line gets there first; both use the same table.
    bottomView_->addSubview(tableView());
}

// Builds the table once and returns the same one afterwards. Its 120 points hold three 40-point
// rows, matching the "3" that loadMsgData asks for, and scrolling is off because the outer scroll
// view moves the page. Asking for more messages means enlarging this table, bottomView_ and the
// content height together.
std::shared_ptr<TableView> OVSuHomeVC::tableView() {
    if (tableView_) return tableView_;
    tableView_ = TableView::create({0, 37, 300, 120});
    tableView_->setName("OVSuHomeVC.tableView");
    tableView_->setRowHeight(OVSuHomeCell::kHeight);
    tableView_->setScrollEnabled(false);
    auto self = std::dynamic_pointer_cast<OVSuHomeVC>(shared_from_this());
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    tableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    tableView_->registerCell(OVSuHomeCell::kNib, [](const std::string&) {
        return std::dynamic_pointer_cast<TableViewCell>(Nib::load(OVSuHomeCell::kNib));
    });
    return tableView_;
}

// Moves the lower part of the page as one. The messages' position is derived from the middle
// area's top, so a middle area of 143 points puts them at 150 + 143 + 10 = 303. The caller must
// pass a content height changed by the same amount as the middle area, since nothing here checks
// that the three agree.
void OVSuHomeVC::setHeights(double fanH, double midViewH, double contentH) {
    fanH_ = fanH;
    midViewH_ = midViewH;
    UIViewExtension::setHeight(*fanliL_, fanH);
    UIViewExtension::setHeight(*midView_, midViewH);
    // The messages follow the middle area.
    UIViewExtension::setY(*bottomView_, UIViewExtension::y(*midView_) + midViewH + 10);
    // The zero width leaves nothing to scroll sideways.
    scrollView_->setContentSize({0, contentH});
}

// Once the page's session is no longer open this returns without a request, and the page keeps
// what it already shows. The callbacks lock a weak pointer because the page may be gone when the
// reply comes.
void OVSuHomeVC::loadData() {
    if (!AccountSession::stillOpen(session_, "the menu's home page")) return;
    auto& shared = ShareVale::sharedInstance();
    Value form = Value::dictionary();
    addShared(form, "username", AccountSession::account().userName);
    addShared(form, "gid", shared.gameID());
    std::weak_ptr<ViewController> self = weak_from_this();
    REZSdpNetTool::sharedTool().PostWithURLString(
        api::kHomeIndex, form,
        [self](const Value& reply) {
            auto page = std::dynamic_pointer_cast<OVSuHomeVC>(self.lock());
            if (!page || codes::asInteger(reply.get("a")) != 1) return;
            // Kept whole because goToActivityVC reads the activity's address from it when tapped.
            page->data_ = reply.get("c");
            page->initUIWithData(page->data_);
            page->loadMsgData();
        },
        [](const std::string& error) { engine::log("error = %s", error.c_str()); });
}

// Asks for the newest messages without the user name, only the game. The error callback is empty,
// so a failed request leaves the present rows in place.
void OVSuHomeVC::loadMsgData() {
    Value form = Value::dictionary();
    addShared(form, "gid", ShareVale::sharedInstance().gameID());
    form.set("num", "3");
    std::weak_ptr<ViewController> self = weak_from_this();
    REZSdpNetTool::sharedTool().PostWithURLString(
        api::kNewsLists, form,
        [self](const Value& reply) {
            auto page = std::dynamic_pointer_cast<OVSuHomeVC>(self.lock());
            if (!page) return;
            page->takeMessages(reply.get("lists"));
        },
        [](const std::string&) {});
}

void OVSuHomeVC::takeMessages(const Value& lists) {
    // Replaces the earlier rows instead of adding to them. It must come before reloadData, because
    // numberOfRows and cellForRow read msgData_.
    msgData_ = mapListItems<OVSuHomeMsgModel>(lists);
    tableView()->reloadData();
}

// Missing values are treated in two ways: the name and the balances print "(null)", so an absent
// money value reads "平台币:(null)个", while the avatar, activity and rebate texts fall back to empty.
// An empty avatar address also skips the image load and leaves the button's background alone.
void OVSuHomeVC::initUIWithData(const Value& d) {
    const Value& uinfo = d.get("uinfo");
    nameL_->setText("玩家:" + shown(uinfo.get("nicename")));
    std::string avatar = uinfo.get("avatar").isNull() ? std::string() : text(uinfo.get("avatar"));
    if (!avatar.empty()) {
        auto placeholder = Image::named(NSStringURLEncode::getImagePath(kUserIcon),
                                        NSStringURLEncode::applicationBundlePath());
        // The loader's button form sets the image; the avatar is the background.
        userBtn_->setBackgroundImage(placeholder, ControlState::Normal);
        // The download can finish after the page has gone, so it holds only the button, and
        // weakly. When no image arrives the placeholder is set again.
        std::weak_ptr<Button> button = userBtn_;
        WebImageLoader::load(avatar, [button, placeholder](std::shared_ptr<Image> image, const std::string&) {
            if (auto b = button.lock()) b->setBackgroundImage(image ? image : placeholder, ControlState::Normal);
        });
    }
    ptbL_->setText("平台币:" + shown(uinfo.get("money")) + "个");
    djqL_->setText("代金券:" + shown(uinfo.get("djq")) + "元");
    // Read from ShareVale, not from the reply; when it is unset the button stays enabled.
    auto isRz = ShareVale::sharedInstance().isRz();
    rzBtn_->setEnabled(!(isRz && codes::asFlag(*isRz)));
    const Value& post = d.get("post");
    activityL_->setText(post.get("t_desc").isNull() ? std::string() : text(post.get("t_desc")));
    const Value& fanli = d.get("ginfo").get("fanli");
    fanliL_->setText(fanli.isNull() ? std::string() : text(fanli));
    const std::string& rebate = fanliL_->text();
    realHeight_ = float(measurer() ? measurer()(rebate)
                                   : UIViewLabelHeight::getLabelHeightByWidth(kFanliWidth, rebate, kFanliFont));
    // A short text shrinks the page by what it lacks and needs no expand button. With a measured
    // height of 30, 17 points are missing, so the middle area becomes 143 and the content 580. A
    // height of exactly 47 takes the other branch and keeps the button.
    if (realHeight_ < kFanliMax) {
        checkBtn_->setHidden(true);
        double missing = kFanliMax - realHeight_;
        setHeights(realHeight_, kMidViewH - missing, kContentH - missing);
    } else {
        checkBtn_->setHidden(false);
        setHeights(kFanliMax, kMidViewH, kContentH);
    }
}

// Selected means expanded, and the state before the tap decides the direction, so it is flipped
// last. For a text measured at 100, expanding adds 53 points: the middle area grows to 213, the
// content to 650, and the messages move down to 373. Collapsing returns to the constants instead
// of subtracting, so repeated taps cannot drift.
void OVSuHomeVC::checkFanli(Button& b) {
    if (b.isSelected()) {
        setHeights(kFanliMax, kMidViewH, kContentH);
    } else {
        double extra = realHeight_ - kFanliMax;
        setHeights(realHeight_, kMidViewH + extra, kContentH + extra);
    }
    b.setSelected(!b.isSelected());
}

void OVSuHomeVC::goToBoxWithKey(const std::string& key) { openBoxAppPage(key); }
void OVSuHomeVC::goToGoldStore() { goToBoxWithKey(api::kGoldStore); }
void OVSuHomeVC::goToFanli() { goToBoxWithKey(api::kFanli); }
void OVSuHomeVC::getGoldCoin() { goToBoxWithKey(api::kScoreMission); }

// The address is put together at each tap, so the appended argument is fetched anew every time.
void OVSuHomeVC::goToUserVC() { loadWebVcWithUrl(userCentrePage() + NSStringURLEncode::getWebViewURLArgument(), ""); }

void OVSuHomeVC::goToActivityVC() {
    const Value& url = data_.get("post").get("url");
    loadWebVcWithUrl(url.isNull() ? std::string() : text(url), "专属活动");
}

void OVSuHomeVC::doMore() { loadMsgVC(); }

// The page does not log out by itself; it hands over to the block given to setLoginOutBlock and
// does nothing when none is set.
void OVSuHomeVC::changeUser() {
    if (loginOutBlock_) loginOutBlock_();
}

void OVSuHomeVC::loadWebVcWithUrl(const std::string& url, const std::string& name) {
    subpage::loadWebVcWithUrl(*this, url, name);
}

void OVSuHomeVC::loadMsgVC() {
    auto page = std::dynamic_pointer_cast<OVSuHomeMsgVC>(Storyboard::instantiate("OVSuspendVC", OVSuHomeMsgVC::kIdentifier));
    FAIL_IF(!page, , "no messages page on the menu's board");
    // Set before the page is added, because its back control does nothing without a block.
    page->setRemoveBlock(subpage::slideOut);
    subpage::add(*this, page);
}

std::shared_ptr<TableViewCell> OVSuHomeVC::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<OVSuHomeCell>(table.dequeueReusableCell(OVSuHomeCell::kNib));
    // The sign is tested before the cast, since a negative row turned into size_t would become a
    // huge index. A row outside the list returns the cell without a new model.
    if (cell && path.row >= 0 && size_t(path.row) < msgData_.size()) cell->setModel(msgData_[size_t(path.row)]);
    return cell;
}

void OVSuHomeVC::didSelectRow(TableView&, IndexPath path) {
    if (path.row < 0 || size_t(path.row) >= msgData_.size()) return;
    loadWebVcWithUrl(msgData_[size_t(path.row)]->url, "消息详情");
}

// The cover and the form are made on the first tap and reused later, so the form's session and
// delegate are set only once. If the form cannot be loaded, rzView_ stays null and the next tap
// tries again. The top window is looked up on each tap, since another one may be on top by then.
void OVSuHomeVC::doRzBtnClick() {
    if (!AccountSession::stillOpen(session_, "the menu's real-name form")) return;
    Rect screen = Application::instance().screenBounds();
    if (!coverView_) {
        coverView_ = View::create(screen);
        coverView_->setName("OVSuHomeVC.coverView");
        coverView_->setBackgroundColor(Color{0, 0, 0, 0.2});
    }
    if (!rzView_) {
        // The full qualification is needed because inside this class the plain name finds the
        // delegate method REZRealNameView; the parameter type below says "class" for the same
        // reason.
        rzView_ = sdk::gamebox::REZRealNameView::realNameView();
        FAIL_IF(!rzView_, , "the real-name form could not be loaded");
        rzView_->setCenter({screen.width / 2, screen.height / 2});
        rzView_->setReponse(std::nullopt);
        rzView_->setSession(session_);
        rzView_->setDelegate(std::dynamic_pointer_cast<OVSuHomeVC>(shared_from_this()));
    }
    auto window = REZWindowManager::topWindow();
    FAIL_IF(!window, , "no top window for the real-name form");
    // The form goes into the cover and the cover onto the window, so removing the cover alone
    // takes both off the screen.
    coverView_->addSubview(rzView_);
    window->addSubview(coverView_);
}

// Closes the form whatever the response was, since the response itself is not read; only the
// shared isRz value decides whether the button disappears. Both views are detached but still
// owned, ready for doRzBtnClick to show again.
void OVSuHomeVC::REZRealNameView(class REZRealNameView&, const std::optional<LoginResult>&) {
    auto isRz = ShareVale::sharedInstance().isRz();
    if (isRz && codes::asInteger(*isRz) != 0) rzBtn_->setHidden(true);
    if (rzView_) rzView_->removeFromSuperview();
    if (coverView_) coverView_->removeFromSuperview();
}

void OVSuHomeVC::RzUpdated() {
    // Stored under the page's own session id, so the mark is tied to the account the page was
    // loaded for and not to whichever is current when the notice arrives.
    AccountSession::setIsRz(session_, Value("1"));
    rzBtn_->setEnabled(false);
}

} // namespace sdk::gamebox
