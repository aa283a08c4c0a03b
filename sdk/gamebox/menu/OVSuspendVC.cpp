/*
 * Builds the menu panel and shows one of five pages in it at a time, chosen by the tab bar.
 * loadView creates the views with provisional frames; viewDidLoad then picks the layout numbers,
 * asks for the counts behind the red dots, adds the pages and selects home. Every change of screen
 * shape goes through setScreenFlag, which stores the four numbers and has layoutPanel apply them.
 * The counts are requested only while the session is open and viewDidLoad makes that request, so
 * setSession belongs before the view loads.
 */
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/menu/MenuPages.h"
#include "sdk/gamebox/menu/OVSuHomeVC.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {

// The position in both arrays is also the tab's offset from kFirstTabTag and the page's index
// among the children: entry 2 is welfare, tag 12, child 2. Reorder them together, and adjust the
// tags 10 and 12 tested in btnClick and the tab(2) that gets the welfare dot.
const char* const kPages[] = {"OVSuHomeVC", "OVSuKaiFuVC", "OVSuWelfareVC", "OVSuTradeVC", "OVSuServiceVC"};
const char* const kTitles[] = {"首页", "开服", "福利", "交易", "客服"};

const bool registered = (Storyboard::registerController(OVSuspendVC::kBoard, OVSuspendVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuspendVC>(); }),
                         true);

// On a 60-point tab the dot starts at 60 / 2 + 10 = 40, right of the centre; a radius of 4 makes
// the 8-point square a circle.
std::shared_ptr<ImageView> redDot(const std::shared_ptr<Button>& tab) {
    auto dot = ImageView::create({tab->frame().width / 2 + 10, 4, 8, 8});
    dot->setBackgroundColor(Color{0.95, 0.15, 0.15, 1});
    dot->setCornerRadius(4);
    dot->setHidden(true); // until the platform counts something new
    tab->addSubview(dot);
    return dot;
}

int64_t count(const platform::Value& c, const char* group, const char* key) {
    return codes::asInteger(c.get(group).get(key));
}

} // namespace

OVSuspendVC::OVSuspendVC() = default;

OVSuspendVC::~OVSuspendVC() {
    // Still 0 when the view never loaded, since viewDidLoad is what registers the observer.
    if (rotation_) platform::NotificationCenter::defaultCenter().removeObserver(rotation_);
    AccountSession::forget(sessionEnd_);
}

void OVSuspendVC::setSession(AccountSession::Id session) {
    // Dropping the earlier watch first keeps a second call from leaving two, where the end of the
    // old session would close a menu that now belongs to the new one.
    AccountSession::forget(sessionEnd_);
    session_ = session;
    // Needs a menu already held by a shared_ptr; otherwise the reference is empty and the end of
    // the session would not close it.
    std::weak_ptr<ViewController> weak = weak_from_this();
    sessionEnd_ = AccountSession::whenEnded(session, [weak] {
        auto menu = std::static_pointer_cast<OVSuspendVC>(weak.lock());
        if (!menu) return;
        // The watch has fired, so the old token is not handed to forget() again by the destructor.
        menu->sessionEnd_ = 0;
        // Nothing of the menu is left to tap: its "切换账号" would log out the
        // next account. The button stays hidden (the logout's).
        engine::log("gamebox: the account session ended; the floating menu closes");
        if (auto presenter = menu->presentingViewController()) presenter->dismiss(false);
    });
}

void OVSuspendVC::loadView() {
    Rect screen = Application::instance().screenBounds();
    auto root = View::create(screen);
    root->setBackgroundColor(Color{0, 0, 0, 0.3});
    panel_ = View::create({0, 0, 300, screen.height});
    // subpage::contentArea finds the panel by this tag, so the value has to match
    // subpage::kContentTag.
    panel_->setTag(kContentTag);
    panel_->setBackgroundColor(Color{0.96, 0.96, 0.96, 1});
    // Clipping hides whatever part of a sliding sub-page lies beyond the edge of the panel.
    panel_->setClipsToBounds(true);
    root->addSubview(panel_);
    tempView_ = View::create({0, 0, 300, screen.height - 49});
    tempView_->setName("tempView");
    panel_->addSubview(tempView_);
    bottomView_ = View::create({0, screen.height - 49, 300, 49});
    bottomView_->setName("bottomView");
    bottomView_->setBackgroundColor(Color::white());
    panel_->addSubview(bottomView_);
    for (int i = 0; i < 5; ++i) {
        auto tab = Button::create({60.0 * i, 0, 60, 49});
        tab->setTag(kFirstTabTag + i);
        tab->setTitle(kTitles[i]);
        tab->setTitleColor(Color{0.4, 0.4, 0.4, 1});
        // The chosen tab is the disabled one, so the disabled colour serves as the highlight.
        tab->setTitleColor(Color{0.95, 0.45, 0.1, 1}, ControlState::Disabled);
        // Weak, because the menu owns the tab through bottomView_ and a strong capture would make
        // a cycle that keeps both alive.
        std::weak_ptr<OVSuspendVC> self = std::static_pointer_cast<OVSuspendVC>(shared_from_this());
        tab->setTouchUpInsideTarget([self](Button& sender) {
            if (auto menu = self.lock())
                menu->btnClick(std::static_pointer_cast<Button>(sender.shared_from_this()));
        });
        bottomView_->addSubview(tab);
        if (i == 0) homeBtn_ = tab;
    }
    homeRed_ = redDot(homeBtn_);
    // Looks the tab up by its tag, so it has to follow the loop that adds the tabs.
    welfareRed_ = redDot(tab(2));
    close_ = Button::create({0, 0, 80, 36});
    close_->setName("goBackGame");
    close_->setTitle("返回游戏");
    close_->setTitleColor(Color::white());
    close_->setBackgroundColor(Color{0, 0, 0, 0.5});
    close_->setCornerRadius(18);
    std::weak_ptr<OVSuspendVC> self = std::static_pointer_cast<OVSuspendVC>(shared_from_this());
    close_->setTouchUpInsideTarget([self](Button&) {
        if (auto menu = self.lock()) menu->goBackGameVC();
    });
    root->addSubview(close_);
    setView(root);
}

std::shared_ptr<Button> OVSuspendVC::tab(int index) const {
    if (!bottomView_) return nullptr;
    return std::dynamic_pointer_cast<Button>(bottomView_->viewWithTag(kFirstTabTag + index));
}

void OVSuspendVC::viewDidLoad() {
    ViewController::viewDidLoad();
    // Every system we run on is past 11.0: only the inset decides.
    isX_ = Application::instance().safeAreaBottom() > 0;
    // Reads isX_ through setScreenFlag, so the inset is looked up first. It also runs before
    // addChildVcs, which fits the home page to the bounds tempView_ gets here.
    recordScreenStatus();
    showRedCount();
    for (int i = 0; i < 5; ++i)
        if (auto button = tab(i))
            UIButtonOVImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, 0, 10);
    addChildVcs();
    // chooseBtn_ and the disabled state go together: btnClick enables the old choice again when it
    // moves to another tab.
    chooseBtn_ = homeBtn_;
    homeBtn_->setEnabled(false);
    std::weak_ptr<OVSuspendVC> self = std::static_pointer_cast<OVSuspendVC>(shared_from_this());
    rotation_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::kDeviceOrientationDidChangeNotification, [self](const platform::Notification&) {
            if (auto menu = self.lock()) menu->viewWillTransitionToSize(Application::instance().screenBounds().size());
        });
}

void OVSuspendVC::recordScreenStatus() {
    Rect screen = Application::instance().screenBounds();
    setScreenFlag(screen.height > screen.width ? 1 : 0);
}

void OVSuspendVC::viewWillTransitionToSize(Size size) { setScreenFlag(size.width > size.height ? 0 : 1); }

// Flag 1 is portrait and 0 landscape. With a bottom inset, a 375 by 812 portrait screen gives a
// panel 812 - 44 = 768 high, a page area of 768 - 83 = 685 and tabs of 300 / 5 = 60. Turned to
// landscape, the panel moves 44 to the right and widens to 344, so the tabs become 68.8 wide.
void OVSuspendVC::setScreenFlag(int flag) {
    screenFlag_ = flag;
    if (flag == 1 && isX_) {
        engine::log("X 竖屏 ");
        top_ = 44, width_ = 300, left_ = 0, bottomH_ = 83;
    } else if (flag == 0 && isX_) {
        engine::log("X 横屏 ");
        top_ = 0, width_ = 344, left_ = 44, bottomH_ = 83;
    } else if (flag == 1) {
        engine::log("其他 竖屏 ");
        top_ = 22, width_ = 300, left_ = 0, bottomH_ = 49;
    } else {
        engine::log("其他 横屏 ");
        top_ = 0, width_ = 300, left_ = 0, bottomH_ = 49;
    }
    layoutPanel();
}

void OVSuspendVC::layoutPanel() {
    // Before loadView there is nothing to lay out; the numbers are kept all the same.
    if (!panel_) return;
    Rect screen = Application::instance().screenBounds();
    view()->setFrame(screen);
    double height = screen.height - top_;
    panel_->setFrame({left_, top_, width_, height});
    tempView_->setFrame({0, 0, width_, height - bottomH_});
    bottomView_->setFrame({0, height - bottomH_, width_, bottomH_});
    double tabWidth = width_ / 5;
    // Tabs stay 49 high even in the 83-point bar, which leaves 34 points free below them.
    for (int i = 0; i < 5; ++i)
        if (auto button = tab(i)) button->setFrame({tabWidth * i, 0, tabWidth, 49});
    close_->setFrame({left_ + width_ + 10, top_ + 10, 80, 36});
    // Sub-pages are children of the menu too, but their views lie in panel_ and not in tempView_,
    // so they are passed over. So are the tab pages not on show; btnClick sizes those when they
    // are chosen.
    for (auto& child : childViewControllers())
        if (child->view()->superview() == tempView_) child->view()->setFrame(tempView_->bounds());
}

void OVSuspendVC::addChildVcs() {
    std::weak_ptr<OVSuspendVC> self = std::static_pointer_cast<OVSuspendVC>(shared_from_this());
    for (const char* identifier : kPages) {
        auto page = Storyboard::instantiate(kBoard, identifier);
        if (!page) page = std::make_shared<OVMenuPage>(identifier);
        addChildViewController(page);
    }
    auto home = std::dynamic_pointer_cast<OVSuHomeVC>(childViewControllers().front());
    if (home)
        home->setLoginOutBlock([self] {
            auto menu = self.lock();
            // Without a block the logout does nothing and the menu stays open; with one, the block
            // runs before the menu is dismissed.
            if (!menu || !menu->loginOutBlock_) return;
            menu->loginOutBlock_();
            menu->dismiss(true);
        });
    auto first = childViewControllers().front();
    first->view()->setFrame(tempView_->bounds());
    tempView_->addSubview(first->view());
    // Remembered so that btnClick knows which view to take out of tempView_.
    addView_ = first->view();
}

// A tap on the tab already chosen changes nothing, and a tag outside the children is refused
// before any state is touched: tag 13 gives index 3, tag 9 gives -1.
void OVSuspendVC::btnClick(const std::shared_ptr<Button>& t) {
    if (!t || t == chooseBtn_) return;
    int index = t->tag() - kFirstTabTag;
    if (index < 0 || index >= int(childViewControllers().size())) return;
    t->setEnabled(false);
    auto page = childViewControllers()[size_t(index)];
    page->view()->setFrame(tempView_->bounds());
    if (chooseBtn_) chooseBtn_->setEnabled(true);
    chooseBtn_ = t;
    auto& shared = ShareVale::sharedInstance();
    // Opening a tab whose dot shows stores its counts as seen. With 3 gifts stored and 5 reported,
    // opening welfare stores 5, and a later reply of 5 no longer raises the dot. Home is chosen
    // from the start, so its dot is cleared on coming back from another tab.
    if (t->tag() == 12 && !welfareRed_->isHidden()) {
        shared.setSuGiftCount(suGiftCount_);
        shared.setSuCouponCount(suCouponCount_);
        welfareRed_->setHidden(true);
    }
    if (t->tag() == 10 && !homeRed_->isHidden()) {
        shared.setSuHomeCount(suHomeCount_);
        homeRed_->setHidden(true);
    }
    if (page->view() != addView_) {
        if (addView_) addView_->removeFromSuperview();
        addView_ = page->view();
        tempView_->addSubview(addView_);
    }
}

void OVSuspendVC::goBackGameVC() { hiddenHelperVC(); }

// Brings the floating button back before dismissing; the logout and session-end paths in this
// class only dismiss.
void OVSuspendVC::hiddenHelperVC() {
    REZHelperBtn::show();
    dismiss(true);
}

void OVSuspendVC::showRedCount() {
    if (!AccountSession::stillOpen(session_, "the menu's counts")) return;
    auto& shared = ShareVale::sharedInstance();
    platform::Value fields = platform::Value::dictionary();
    auto user = AccountSession::account().userName, game = shared.gameID();
    // A missing user name or game ID is sent as empty text, so both fields are in the form either
    // way.
    fields.set("username", user ? platform::description(*user) : std::string());
    fields.set("gid", game ? platform::description(*game) : std::string());
    std::weak_ptr<OVSuspendVC> self = std::static_pointer_cast<OVSuspendVC>(shared_from_this());
    REZSdpNetTool::sharedTool().PostWithURLString(
        api::kHomeNumber, fields,
        [self](const platform::Value& reply) {
            auto menu = self.lock();
            if (!menu) return;
            const auto& a = reply.get("a");
            // Any other "a" leaves the counts and the dots as they were.
            if (!codes::isText(a, "1")) return;
            const auto& c = reply.get("c");
            menu->suHomeCount_ = count(c, "posts", "log");
            menu->suGiftCount_ = count(c, "card", "total");
            menu->suCouponCount_ = count(c, "card", "log");
            auto& state = ShareVale::sharedInstance();
            // A dot needs a count strictly above the stored one: with 3 stored, a reply of 3 hides
            // it and 4 shows it.
            menu->homeRed_->setHidden(menu->suHomeCount_ <= state.suHomeCount());
            menu->welfareRed_->setHidden(menu->suGiftCount_ <= state.suGiftCount());
            // The welfare dot stands for gifts or coupons, so coupons are compared only when gifts
            // did not raise it. With 5 gifts and 2 coupons stored, a reply of 5 and 3 hides the
            // dot for the gifts and then shows it for the coupons.
            if (menu->welfareRed_->isHidden())
                menu->welfareRed_->setHidden(menu->suCouponCount_ <= state.suCouponCount());
        },
        [](const std::string&) {});
}

} // namespace sdk::gamebox
