/*
 * Lists the account's sub-accounts and lets the player choose one, add one, log out or open a page
 * of the box app. viewDidLoad asks for the list; that list and the reply to an addition both end
 * in setDataSource, which filters the rows and reloads the table. A choice or a logout first
 * claims the outcome through takeOutcome, then dismisses the screen and tells the delegate once it
 * has gone. adding_ holds back a second addition, and additions_ exposes a list requested before
 * one. The list request uses session_, so it has to be set before the view loads.
 */
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

#include <mutex>

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr Color kPanelGrey{245 / 255.0, 245 / 255.0, 245 / 255.0, 1};
constexpr Color kOrange{1, 0.5, 0, 1};

// A reply value as shown text: a text as it is, a number by its
// description, absent or JSON null as "".
std::string shown(const std::optional<Value>& value) {
    if (!value || value->isNull()) return {};
    return value->type() == Value::Type::Text ? value->asText() : platform::description(*value);
}

// Counts UTF-16 units without converting the text. Continuation bytes (10xxxxxx) are skipped, and
// a lead byte from 0xF0 up counts two, as its character needs a surrogate pair. "小号" is six bytes
// and gives 2, "a" gives 1, and a four-byte emoji gives 2. The input is taken to be well-formed
// UTF-8.
size_t utf16Length(const std::string& utf8) {
    size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Sets no frame. layout() finds most of these views by name, so a name given here has to match the
// one compared there.
std::shared_ptr<Button> makeButton(const std::string& name, const std::string& title, Color background,
                                   Color titleColor) {
    auto b = Button::create();
    b->setName(name);
    b->setTitle(title);
    b->setTitleColor(titleColor);
    b->setFontSize(15);
    b->setBackgroundColor(background);
    return b;
}

} // namespace

// The cell's interface file.
struct REZSubNameCellNib {
    // Both loadView and the cell's loadFromNib call this; the flag keeps the second call from
    // registering again.
    static void registerOnce() {
        static std::once_flag once;
        std::call_once(once, [] {
            // Each run of the body makes a new cell with its own label, so two rows do not share
            // one.
            Nib::registerNib(REZSubNameCell::kNibName, [] {
                auto cell = std::make_shared<REZSubNameCell>();
                cell->setFrame({0, 0, 300, REZSubNameVC::kRowHeight});
                auto label = Label::create({15, 0, 270, REZSubNameVC::kRowHeight});
                label->setName("REZSubNameCell.nickNameL");
                label->setFontSize(15);
                label->setTextColor(Color::darkGray());
                cell->addSubview(label);
                cell->nickNameL_ = label;
                return std::vector<std::shared_ptr<View>>{cell};
            });
        });
    }
};

// Registration comes first so that the name is known when the load asks for it. A top-level object
// of another type gives null.
std::shared_ptr<REZSubNameCell> REZSubNameCell::loadFromNib() {
    REZSubNameCellNib::registerOnce();
    return std::dynamic_pointer_cast<REZSubNameCell>(Nib::load(kNibName));
}

// Keeps a copy of the model, so the cell does not depend on the list it came from. An absent
// nickname sets "", which also wipes the text of a reused cell.
void REZSubNameCell::setModel(const REZSubNameModel& model) {
    model_ = model;
    if (auto label = nickNameL_.lock()) label->setText(shown(model.nickname));
}

namespace {
// The comma expression registers the screen during static initialization and then yields true; the
// constant exists for that side effect. loadView names it so that it counts as used.
const bool registered = (Storyboard::registerController(REZSubNameVC::kBoard, REZSubNameVC::kIdentifier,
                                                        [] { return REZSubNameVC::create(); }),
                         true);
} // namespace

// The screen has to live in a shared_ptr, because viewDidLoad calls shared_from_this().
std::shared_ptr<REZSubNameVC> REZSubNameVC::create() { return std::make_shared<REZSubNameVC>(); }

// Creates the views and their actions without placing them; the frames come from layout(), which
// viewDidLoad calls at its end.
void REZSubNameVC::loadView() {
    (void)registered;
    REZSubNameCellNib::registerOnce();
    auto root = View::create(Application::instance().screenBounds());
    root->setName("REZSubNameVC");
    setView(root);

    auto top = View::create();
    top->setName("REZSubNameVC.viewTop");
    root->addSubview(top);
    viewTop_ = top;
    auto name = Label::create();
    name->setName("REZSubNameVC.nameL");
    name->setFontSize(16);
    name->setBold(true);
    top->addSubview(name);
    nameL_ = name;
    // The logout button gets no member of its own, so layout() looks it up by name among the top
    // bar's subviews.
    auto out = makeButton("REZSubNameVC.loginOut", "退出登录", Color::clear(), Color::darkGray());
    top->addSubview(out);

    auto mid = View::create();
    mid->setName("REZSubNameVC.viewMid");
    root->addSubview(mid);
    viewMid_ = mid;
    auto title = Label::create();
    title->setName("REZSubNameVC.title");
    title->setText("请选择小号进入游戏");
    title->setFontSize(15);
    title->setTextColor(Color::gray());
    mid->addSubview(title);
    auto table = TableView::create();
    table->setName("REZSubNameVC.tableView");
    table->setBackgroundColor(Color::white());
    mid->addSubview(table);
    tableView_ = table;
    auto add = makeButton("REZSubNameVC.addBtn", "添加小号", kOrange, Color::white());
    mid->addSubview(add);
    addBtn_ = add;
    auto activity = makeButton("REZSubNameVC.activity", "活动", Color::clear(), kOrange);
    mid->addSubview(activity);
    auto fanli = makeButton("REZSubNameVC.fanli", "返利", Color::clear(), kOrange);
    mid->addSubview(fanli);

    std::weak_ptr<REZSubNameVC> self = weakSelf();
    // Ties a button to a method through a member pointer. The screen is held weakly: its views own
    // the buttons, so a strong pointer would be a cycle, and a tap after the screen has gone does
    // nothing.
    auto wire = [self](const std::shared_ptr<Button>& button, void (REZSubNameVC::*action)()) {
        button->addTarget([self, action](Button&) {
            if (auto screen = self.lock()) (screen.get()->*action)();
        });
    };
    wire(out, &REZSubNameVC::loginOut);
    wire(add, &REZSubNameVC::addSubName);
    wire(activity, &REZSubNameVC::goToBoxActivity);
    wire(fanli, &REZSubNameVC::goToFanli);
}

// The interface file's constraints, with the middle panel inset by midLeft.
void REZSubNameVC::layout() {
    Rect screen = view()->bounds();
    double w = screen.width, h = screen.height;
    if (auto top = viewTop()) {
        top->setFrame({0, 0, w, 44});
        // With a width of 800 and an inset of 20, the name starts at 25 and is 800 - 40 - 110 =
        // 650 wide, ending at 675. The logout button starts at 800 - 20 - 95 = 685, which leaves
        // 10 points between them.
        if (auto name = nameL()) name->setFrame({midLeft_ + 5, 0, w - 2 * midLeft_ - 110, 44});
        for (const auto& sub : top->subviews())
            if (sub->name() == "REZSubNameVC.loginOut") sub->setFrame({w - midLeft_ - 95, 7, 90, 30});
    }
    auto mid = viewMid();
    if (!mid) return;
    // For a height of 400 the panel is 346 high and runs from 49 to 395. Inside it the table gets
    // 346 - 34 - 52 = 260 points and ends at 294, and the buttons begin at 302, 8 points below.
    double mw = w - 2 * midLeft_, mh = h - 54;
    mid->setFrame({midLeft_, 49, mw, mh});
    for (const auto& sub : mid->subviews()) {
        const std::string& n = sub->name();
        if (n == "REZSubNameVC.title") sub->setFrame({10, 5, mw - 20, 24});
        else if (n == "REZSubNameVC.tableView") sub->setFrame({10, 34, mw - 20, mh - 34 - 52});
        else if (n == "REZSubNameVC.addBtn") sub->setFrame({10, mh - 44, 120, 36});
        else if (n == "REZSubNameVC.activity") sub->setFrame({mw - 150, mh - 44, 65, 36});
        else if (n == "REZSubNameVC.fanli") sub->setFrame({mw - 75, mh - 44, 65, 36});
    }
}

// The inset is settled first, since layout() reads midLeft_. The table gets its cell factory, data
// source and delegate before the list is requested, so a reply finds it ready.
void REZSubNameVC::viewDidLoad() {
    OVBaseVC::viewDidLoad();
    Rect screen = Application::instance().screenBounds();
    // Landscape on a notched device (system 11 or later): keep the panel off the notch.
    if (screen.width > screen.height && platform::DeviceProfile::current().systemVersionNumber() >= 11 &&
        Application::instance().safeAreaBottom() > 0)
        midLeft_ = 20;
    view()->setBackgroundColor(kPanelGrey);
    if (auto top = viewTop()) top->setBackgroundColor(kPanelGrey);
    if (auto mid = viewMid()) mid->setBackgroundColor(kPanelGrey);
    if (auto add = addBtn()) {
        add->setCornerRadius(3);
        add->setClipsToBounds(true);
    }
    if (auto name = nameL()) name->setText(shown(AccountSession::account().userName));
    if (auto table = tableView()) {
        table->setSeparatorStyle(TableView::SeparatorStyle::None);
        table->setCornerRadius(5);
        table->setClipsToBounds(true);
        table->setTableFooterView(View::create());
        table->setRowHeight(kRowHeight);
        // The name registered here is the one cellForRow asks for; the two have to stay equal.
        table->registerCell(REZSubNameCell::kNibName, [](const std::string&) -> std::shared_ptr<TableViewCell> {
            return REZSubNameCell::loadFromNib();
        });
        auto self = std::static_pointer_cast<REZSubNameVC>(shared_from_this());
        // This shared_ptr form points at the interface part of the screen but shares the screen's
        // own reference count. A new shared_ptr made from the bare pointer would start a second
        // count and delete the screen twice.
        table->setDataSource(std::shared_ptr<TableViewDataSource>(self, static_cast<TableViewDataSource*>(this)));
        table->setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(this)));
    }
    layout();

    std::weak_ptr<REZSubNameVC> self = weakSelf();
    // Taken before the request goes out. If it is 0 here and an addition starts meanwhile,
    // additions_ is 1 when the list arrives, and the list is dropped. A failed request leaves the
    // table as it is.
    const uint64_t additions = additions_;
    OVLoginAPI(session_).getSubNameListWithUserName(
        AccountSession::account().userName,
        [self, additions](const std::vector<REZSubNameModel>& models) {
            auto screen = self.lock();
            if (!screen) return;
            // An addition's reply carries the newer list.
            if (screen->additions_ != additions) {
                engine::log("gamebox: a sub-account list older than an addition changes nothing");
                return;
            }
            screen->listReceived(models);
        },
        [](const OVLoginAPI::Message&) {});
}

// The size is tested on the list as received, before nameless rows are dropped. Ten entries with
// one nameless hide the button although nine rows show.
void REZSubNameVC::setDataSource(std::vector<REZSubNameModel> models) {
    // Hidden at 10 and stays hidden: the platform takes no eleventh (it
    // counts every entry it sent), and a longer list must not bring the
    // button back.
    if (models.size() >= kMostSubAccounts)
        if (auto add = addBtn()) add->setHidden(true);
    // A row without a user name would log the game in as nobody.
    dataSource_.clear();
    for (auto& model : models) {
        if (model.hasUserName()) dataSource_.push_back(std::move(model));
        else engine::log("gamebox: a sub-account without a user name is left out of the list");
    }
    // Reloaded after the fill, because the row count and the cells are read from dataSource_.
    if (auto table = tableView()) table->reloadData();
}

void REZSubNameVC::listReceived(std::vector<REZSubNameModel> models) { setDataSource(std::move(models)); }

int REZSubNameVC::numberOfRows(TableView&, int) { return int(dataSource_.size()); }

std::shared_ptr<TableViewCell> REZSubNameVC::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<REZSubNameCell>(table.dequeueReusableCell(REZSubNameCell::kNibName));
    // The table still gets a cell, a blank one, when no cell of the expected type can be had.
    if (!cell) return std::make_shared<TableViewCell>(REZSubNameCell::kNibName);
    // The sign is tested before the cast: -1 as size_t would be a huge index.
    if (path.row >= 0 && size_t(path.row) < dataSource_.size()) cell->setModel(dataSource_[size_t(path.row)]);
    return cell;
}

void REZSubNameVC::didSelectRow(TableView&, IndexPath path) {
    if (path.row < 0 || size_t(path.row) >= dataSource_.size()) return;
    // The delegate is checked before the outcome is claimed. Claimed with nobody to tell, it would
    // leave the screen open and block the logout as well.
    auto owner = delegate();
    if (!owner || !owner->respondsToDidSelected()) return;
    if (!takeOutcome("a sub-account choice")) return;
    // Copied, because an addition's reply may replace dataSource_ while the screen is being
    // dismissed.
    REZSubNameModel model = dataSource_[size_t(path.row)];
    std::weak_ptr<REZSubNameVCDelegate> weakOwner = owner;
    // The delegate hears of the choice in the completion, after the dismissal. It is held weakly,
    // so one that has gone by then is not called.
    dismiss(true, [weakOwner, model] {
        if (auto o = weakOwner.lock()) o->didSelectedREZSubNameVCTableViewWithResponse(model);
    });
}

// Adding.

bool REZSubNameVC::takeOutcome(const char* what) {
    // The first caller gets true; a later one gets false and a log line naming what was ignored. A
    // logout tapped while a choice is dismissing the screen therefore has no effect.
    if (outcome_) {
        engine::log("gamebox: %s after the screen's choice or logout changes nothing", what);
        return false;
    }
    outcome_ = true;
    return true;
}

void REZSubNameVC::addSubName() {
    // Keeps the name dialog from opening while an addition is out. addSubNameWithNickName tests
    // the flag again, since that is where the request is sent.
    if (adding_) {
        engine::log("gamebox: a sub-account is being added already");
        return;
    }
    auto alert = AlertController::create("添加新小号", "");
    alert->addTextField([](TextField& field) { field.setPlaceholder("名称不能超过8个字符"); });
    alert->addAction("取消", AlertController::ActionStyle::Destructive, {});
    std::weak_ptr<REZSubNameVC> self = weakSelf();
    // The alert holds this action, so the action may hold the alert only weakly; otherwise neither
    // would be released.
    std::weak_ptr<AlertController> weakAlert = alert;
    alert->addAction("确认", AlertController::ActionStyle::Default, [self, weakAlert] {
        auto screen = self.lock();
        auto shownAlert = weakAlert.lock();
        if (!screen) return;
        if (auto responder = Keyboard::instance().firstResponder()) responder->resignFirstResponder();
        // If the alert or its field is gone, an empty text goes on, and confirmNickName turns it
        // down.
        auto field = shownAlert ? shownAlert->textField(0) : nullptr;
        screen->confirmNickName(field ? field->text() : std::string());
    });
    present(alert, true);
}

// The limit counts UTF-16 units, not characters, so a four-byte emoji takes two places. An empty
// text has 0 units and gets the message instead of a request.
void REZSubNameVC::confirmNickName(const std::string& text) {
    size_t units = utf16Length(text);
    if (units >= 1 && units <= kMostNicknameUnits) addSubNameWithNickName(text);
    else REZMessage::showMessage(std::string("请输入有效字符"));
}

void REZSubNameVC::addSubNameWithNickName(const std::string& nickName) {
    if (adding_) {
        engine::log("gamebox: a sub-account is being added already");
        return;
    }
    // Tested before adding_ is set and the button disabled: a return after those steps would leave
    // the button waiting for a request that was not sent.
    if (!AccountSession::stillOpen(session_, "a sub-account addition")) return;
    // One addition at a time: the button waits for its reply.
    adding_ = true;
    // Raised when the addition starts, so a first list arriving before the addition's reply is
    // already recognized as the older one.
    ++additions_;
    if (auto add = addBtn()) add->setEnabled(false);
    // A previous indicator is taken down first, as the assignment below would lose the pointer
    // needed to hide it.
    dropHud();
    hud_ = ProgressHUD::show(view(), true);
    if (hud_) hud_->setBackgroundColor(Color::black(0.2));
    ShareVale& share = ShareVale::sharedInstance();
    Value p = Value::dictionary();
    setObjectForField(p, AccountSession::account().userName, "z");
    setObjectForField(p, share.gameID(), "c");
    setObjectForField(p, share.chanelid(), "e");
    setObjectForField(p, share.appID(), "f");
    setObjectForField(p, Value(nickName), "x");
    std::weak_ptr<REZSubNameVC> self = weakSelf();
    // The callback keeps the session the request was made under, so the reply is judged by that
    // one and not by whatever session_ holds later.
    const AccountSession::Id session = session_;
    REZNetTool::sharedInstance().POST(
        apiBase() + api::kAddSubAccount, p,
        [self, session](const std::optional<Value>& object) {
            auto screen = self.lock();
            if (!screen || !AccountSession::stillOpen(session, "a sub-account addition's reply")) return;
            screen->addReplied(object);
        },
        [self](const std::optional<std::string>&) {
            if (auto screen = self.lock()) screen->addEnded();
        });
}

// Gives a list only for a dictionary whose code equals "1". The type is tested before the fields
// are read, and addReplied treats no value as an addition that did not happen.
std::optional<std::vector<REZSubNameModel>> REZSubNameVC::addedList(const std::optional<Value>& object) {
    if (!object || object->type() != Value::Type::Dictionary || !codes::equals(object->get("code"), "1"))
        return std::nullopt;
    return REZSubNameModel::listOf(object->get("data"));
}

// Undoes what the start of an addition set up: the flag, the disabled button and the indicator. A
// failed request ends here too, without a message to the player.
void REZSubNameVC::addEnded() {
    adding_ = false;
    if (auto add = addBtn()) add->setEnabled(true);
    dropHud();
}

void REZSubNameVC::addReplied(const std::optional<Value>& object) {
    // Comes first because the branches below return at different points, and the button has to
    // work again after each. setDataSource may then hide it if the new list is full.
    addEnded();
    if (auto models = addedList(object)) {
        setDataSource(std::move(*models));
        return;
    }
    // Gives the reference below something to refer to when the reply is not a dictionary, so the
    // message is looked up in one way.
    const Value none;
    const Value& reply = object && object->type() == Value::Type::Dictionary ? *object : none;
    // Without a message (a text) there is nothing to tell beyond the unchanged list.
    const std::string text = codes::shownText(reply.get("msg")).value_or("");
    if (text.empty()) {
        engine::log("gamebox: the sub-account was not added; the reply has no message");
        return;
    }
    // The platform's text is put after the word for sub-account, so it reads as the rest of one
    // sentence.
    REZMessage::showMessage("小号" + text);
}

// May be called with no indicator up. The pointer is cleared after hiding, so a second call does
// nothing.
void REZSubNameVC::dropHud() {
    if (!hud_) return;
    hud_->hide(true);
    hud_.reset();
}

// Logout and links.

void REZSubNameVC::loginOut() {
    // Unlike a choice, a logout does not look for a delegate first: the screen closes even when
    // nobody is there to be told.
    if (!takeOutcome("a logout")) return;
    // The completion uses this weak copy of the delegate and not the screen, so it does not depend
    // on the screen still existing.
    std::weak_ptr<REZSubNameVCDelegate> weakOwner = delegate_;
    dismiss(true, [weakOwner] {
        auto owner = weakOwner.lock();
        if (owner && owner->respondsToLoginOut()) owner->REZSubNameVCLoginOut();
    });
}

void REZSubNameVC::goToBoxActivity() { openBoxPage(api::kActivity); }

void REZSubNameVC::goToFanli() { openBoxPage(api::kFanli); }

// Opens the page in the box app when the system can open its scheme. Otherwise the download page
// opens with the channel id at its end: id 7 gives "?ag=7", and without an id nothing follows the
// equals sign.
void REZSubNameVC::openBoxPage(const char* key) {
    std::string url = std::string(api::kBoxScheme) + key;
    if (SystemURL::canOpenURL(url)) {
        SystemURL::openURL(url);
        return;
    }
    SystemURL::openURL(boxDownloadPage() + "?ag=" + shown(ShareVale::sharedInstance().chanelid()));
}

} // namespace sdk::gamebox
