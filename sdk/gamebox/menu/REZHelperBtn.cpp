/*
 * Runs the floating button: one shared instance in a small window of its own that follows a drag,
 * docks at a screen edge and opens the menu on a tap. center_ is its position on the screen and
 * goes through moveWindowTo, which moves the window, or the button itself while there is none.
 * Moves arrive through handlePress and the release through endDo, which tells a drag from a tap. A
 * login shows the button, hands it the session, logout block and reply, and then starts the
 * play-time countdown; a logout hides it and stops that countdown.
 */
#include "sdk/gamebox/menu/REZHelperBtn.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImageLoader.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/menu/OVSuspendVC.h"
#include "sdk/gamebox/menu/PlayTimeLimit.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace sdk::gamebox {

using platform::ui::Application;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Window;

namespace {

// Returned by reference so that shared can fill the slot and resetShared can empty it, while
// logOutOfGameBox can look into it without making a button.
std::shared_ptr<REZHelperBtn>& sharedSlot() {
    static std::shared_ptr<REZHelperBtn> button;
    return button;
}

float distance(Point a, Point b) {
    float dx = float(a.x) - float(b.x), dy = float(a.y) - float(b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The device gives a bottom inset only from system 11 on; ours always answers.
bool hasBottomInset() { return Application::instance().safeAreaBottom() > 0; }

// What "%@" prints of a shared-state value.
std::string valueText(const ShareVale::Text& value) { return value ? platform::description(*value) : "(null)"; }

} // namespace

void REZSuspensionViewController::loadView() {
    setView(platform::ui::View::create(Application::instance().screenBounds()));
}

REZHelperBtn::REZHelperBtn(Rect frame) : Button(frame) {}

std::shared_ptr<REZHelperBtn> REZHelperBtn::shared() {
    auto& slot = sharedSlot();
    if (!slot) {
        Rect screen = Application::instance().screenBounds();
        // The button starts half off the right edge: on a screen 390 wide it spans x 360 to 420,
        // so its centre lies exactly on the edge, as after docking there.
        slot = std::make_shared<REZHelperBtn>(Rect{screen.width - 30, 100, 60, 60});
        // Kept out of the constructor because init calls shared_from_this, which throws until a
        // shared_ptr owns the object.
        slot->init();
    }
    return slot;
}

void REZHelperBtn::resetShared() {
    // The countdown is cancelled before the button is let go, so work it has already queued on the
    // main thread does nothing.
    if (auto& slot = sharedSlot(); slot && slot->timer_) slot->timer_->cancel();
    sharedSlot().reset();
}

void REZHelperBtn::init() {
    center_ = frame().center();
    loadIcon();
    // Status 0 means docked at an edge and 1 means out in the open. At 0 the pull-out check
    // returns at once, so the set-up moves nothing.
    setStatus(0);
    std::weak_ptr<REZHelperBtn> self = std::static_pointer_cast<REZHelperBtn>(shared_from_this());
    setTouchUpInsideTarget([self](Button&) {
        if (auto button = self.lock()) button->endDo();
    });
    recordScreenStatus();
}

// Without a host the address is empty. A load that ends with no image falls back to the icon in
// the bundle, and one that ends after the button has gone is dropped.
void REZHelperBtn::loadIcon() {
    std::string host = webHost();
    // "time+" is how the platform spells this query: kept as it stands.
    std::string url = host.empty() ? std::string()
                                   : host + "/appview/kefu/sdk_floaticon?ag=" +
                                         valueText(ShareVale::sharedInstance().chanelid()) + "&time+" +
                                         NSStringURLEncode::getNowTimeTimestamp();
    std::weak_ptr<REZHelperBtn> self = std::static_pointer_cast<REZHelperBtn>(shared_from_this());
    // The loader's button helper fills the image; this icon is the background.
    platform::ui::WebImageLoader::load(url, [self](std::shared_ptr<platform::ui::Image> image, const std::string&) {
        auto button = self.lock();
        if (!button) return;
        if (!image) {
            image = platform::ui::Image::named(NSStringURLEncode::getImagePath(kStopIcon),
                                               NSStringURLEncode::applicationBundlePath());
            FAIL_IF(!image, , "no floating-button icon in the bundle");
        }
        button->setBackgroundImage(image, platform::ui::ControlState::Normal);
    });
}

std::shared_ptr<Window> REZHelperBtn::window() const { return window_.lock(); }

// The window takes over the button's place on the screen and the button moves to the window's
// origin. Left at its old x, for example 360, it would lie outside the 60-point window and be
// clipped away.
void REZHelperBtn::create() {
    auto win = Window::create(frame());
    // Twice the alert level keeps the button above alerts as well.
    win->setWindowLevel(Window::kLevelAlert * 2);
    win->setRootViewController(std::make_shared<REZSuspensionViewController>());
    win->setHidden(false);
    win->setClipsToBounds(true);
    Rect own = frame();
    setFrame({0, 0, own.width, own.height});
    win->addSubview(shared_from_this());
    // Held weakly, because the window already holds the button as a subview and a strong pointer
    // back would form a cycle.
    window_ = win;
    REZWindowManager::saveWindow(win, md5Key());
}

// These helpers go through shared, which makes the button if there is none yet.
void REZHelperBtn::show() { REZWindowManager::showWindowForKey(shared()->md5Key()); }
void REZHelperBtn::hide() { REZWindowManager::hideWindowForKey(shared()->md5Key()); }
void REZHelperBtn::distory() { REZWindowManager::destroyWindowForKey(shared()->md5Key()); }
bool REZHelperBtn::isCreate() { return REZWindowManager::shared().count() > 0; }

std::string REZHelperBtn::description() const {
    // The window's frame once the button lives in it, as the button itself
    // then sits at (0, 0).
    Rect f = frame();
    char text[160];
    std::snprintf(text, sizeof text, "<REZHelperBtn: %p; frame = (%g %g; %g %g)>", static_cast<const void*>(this),
                  f.x, f.y, f.width, f.height);
    return text;
}

const std::string& REZHelperBtn::md5Key() {
    // Computed once and kept: the hashed text contains the frame, so a key made afresh after a
    // move could differ and no longer find the saved window.
    if (md5Key_.empty()) md5Key_ = platform::md5Hex(description(), platform::HexCase::Upper);
    return md5Key_;
}

void REZHelperBtn::setStatus(int status) {
    status_ = status;
    moveWhenTouchToChangesStatus();
}

void REZHelperBtn::recordScreenStatus() {
    Rect screen = Application::instance().screenBounds();
    // 1 stands for portrait; a landscape or square screen gives 0.
    screenFlag_ = screen.height > screen.width ? 1 : 0;
    moveWhenTouchToChangesStatus();
}

// Brings a docked button 50 points in from its edge. The exact comparisons work because docking
// stores the edge value itself in center_: on a screen 390 wide, x 390 becomes 340. Each move
// updates center_ at once, so a button in a corner is brought in along both axes, one after the
// other.
void REZHelperBtn::moveWhenTouchToChangesStatus() {
    if (status_ != 1) return;
    Rect screen = Application::instance().screenBounds();
    double W = screen.width, H = screen.height;
    if (center_.x == 0) starMoveToCenter({50, center_.y});
    if (center_.x == W) starMoveToCenter({W - 50, center_.y});
    if (center_.y == H) starMoveToCenter({center_.x, H - 50});
    if (center_.y == 0) starMoveToCenter({center_.x, 50});
}

void REZHelperBtn::moveWindowTo(Point center, double duration) {
    // Updated before the animation starts, so later decisions use the destination and not a point
    // on the way.
    center_ = center;
    auto win = window();
    if (!win) {
        // Not in its window yet: the button itself stands where the window will.
        setCenter(center);
        return;
    }
    platform::ui::Animation::animate(duration, [win, center] { win->setCenter(center); });
}

void REZHelperBtn::starMoveToCenter(Point target) {
    // The duration grows with the distance, which gives moves of different length the same average
    // speed. The distance is worked out before moveWindowTo overwrites center_.
    moveWindowTo(target, double(distance(center_, target) / float(kMoveSpeed)));
}

// Returns the side to dock at: 0 left, 1 top, 2 right, 3 bottom, or 4 for none. The sides are
// tried first, up to and including 50 points, and within that range the nearer of side, top and
// bottom wins. On a 390 by 844 screen a centre at (370, 830) is 20 from the right and 14 from the
// bottom, so it gives 3. Top and bottom on their own need less than 50.
int REZHelperBtn::checkingDirection() const {
    Rect screen = Application::instance().screenBounds();
    float cx = float(center_.x), cy = float(center_.y);
    float r = float(screen.width) - cx, b = float(screen.height) - cy;
    if (r <= 50) {
        if (b < r) return 3;
        if (cy < r) return 1;
        return 2;
    }
    if (cx <= 50) {
        if (cy < cx) return 1;
        if (cx > b) return 3;
        return 0;
    }
    if (b < 50) return 3;
    if (cy < 50) return 1;
    return 4;
}

void REZHelperBtn::startAnimation(int direction) {
    // Released away from the edges, the button stays where it is and counts as out, so the next
    // tap opens the menu.
    if (direction == 4) {
        setStatus(1);
        return;
    }
    setStatus(0);
    Rect screen = Application::instance().screenBounds();
    Point c = center_;
    switch (direction) {
    case 0:
        // In landscape on a screen with a bottom inset the button stops 50 points in from the left
        // and stays out. Status 1 is set after the move because setting it runs the pull-out
        // check, which has to see the new centre.
        if (hasBottomInset() && screenFlag_ == 0) {
            moveWindowTo({50, c.y}, 0.1);
            setStatus(1);
        } else {
            moveWindowTo({0, c.y}, 0.1);
        }
        break;
    case 1:
        // In portrait the top edge is treated the same way: the button stops at y 50, and 4
        // records that it is docked at no side.
        if (screenFlag_ == 1) {
            moveWindowTo({c.x, 50}, 0.1);
            btnAnimations_ = 4;
            setStatus(1);
        } else {
            moveWindowTo({c.x, 0}, 0.1);
        }
        break;
    case 2: moveWindowTo({screen.width, c.y}, 0.1); break;
    case 3: moveWindowTo({c.x, screen.height}, 0.1); break;
    default: break;
    }
}

void REZHelperBtn::handlePress(PressPhase phase, Point point) {
    Button::handlePress(phase, point);
    // The point is converted because touchesMoved compares it with center_, which is in screen
    // coordinates.
    if (phase == PressPhase::Moved) touchesMoved(convertToScreen(point));
}

// touchCount_ steps through a press: 0 ignores the first move, 1 waits until the finger is 30
// points or more from the centre, and 2 follows it. A tap that wobbles 20 points from the centre
// therefore stays a tap, while once a drag has begun small moves count too.
void REZHelperBtn::touchesMoved(Point location) {
    if (touchCount_ == 0) {
        touchCount_ = 1;
        return;
    }
    if (touchCount_ == 1) {
        if (distance(location, center_) < 30) return;
        touchCount_ = 2;
    }
    isMoving_ = true;
    btnAnimations_ = 4;
    starMoveToCenter(location);
}

// Handles the release in one of three ways: a drag docks the button, a tap on a button that is out
// opens the menu, and a tap on a docked one only brings it out. Opening the menu from a docked
// button thus takes two taps.
void REZHelperBtn::endDo() {
    touchCount_ = 0;
    // Comes before docking because startAnimation reads the orientation, which may have changed
    // since the last press.
    recordScreenStatus();
    if (isMoving_) {
        isMoving_ = false;
        btnAnimations_ = checkingDirection();
        startAnimation(btnAnimations_);
        return;
    }
    if (status_ == 1) {
        doShowHelperVC();
        return;
    }
    setStatus(1);
}

void REZHelperBtn::doShowHelperVC() {
    // The menu is the played session's: none opens for an ended one.
    if (!AccountSession::stillOpen(session_, "the floating menu")) return;
    // Left visible, the button's window at twice the alert level would float over the menu.
    REZWindowManager::hideWindowForKey(md5Key());
    auto menu = std::dynamic_pointer_cast<OVSuspendVC>(
        platform::ui::Storyboard::instantiate(OVSuspendVC::kBoard, OVSuspendVC::kIdentifier));
    FAIL_IF(!menu, , "the floating menu is not registered");
    menu->setModalPresentationStyle(platform::ui::ModalPresentationStyle::Custom); // cross-dissolves
    menu->setSession(session_);
    // On the heap and shared, so that copies of the block see the same flag.
    auto ended = std::make_shared<bool>(false);
    menu->setLoginOutBlock([ended] {
        // One logout per menu, and the login's block once: a second tap
        // while the menu goes changes nothing.
        if (*ended) {
            engine::log("gamebox: the menu's logout is done already");
            return;
        }
        *ended = true;
        shared()->logOutFromMenu();
    });
    auto top = REZWindowManager::topWindow();
    auto root = top ? top->rootViewController() : nullptr;
    engine::log("悬浮topwindow = %p", static_cast<void*>(top.get()));
    engine::log("悬浮 topwindow rootvc = %p", static_cast<void*>(root.get()));
    FAIL_IF(!root, , "no window to present the floating menu on");
    menu_ = menu;
    root->present(menu, true);
}

void REZHelperBtn::startTimer() { PlayTimeLimit::startTimer(*this); }

void REZHelperBtn::logOutFromMenu() {
    if (!AccountSession::stillOpen(session_, "the menu's logout")) return;
    // The block is moved to a local and called last, once the button's own state is cleared. A
    // login begun inside it can then set a new session and block without having them wiped
    // afterwards.
    FailedBlock loggedOut = std::move(failedBlock_);
    failedBlock_ = nullptr;
    session_ = 0;
    logOutOfGameBox();
    if (loggedOut) loggedOut("注销", "-9");
}

void logOutOfGameBox() {
    // Looks at the slot directly, since hide alone would create a button just to hide it.
    if (auto& slot = sharedSlot()) {
        REZHelperBtn::hide();
        if (auto timer = slot->timer()) {
            timer->cancel();
            slot->setTimer(nullptr);
        }
    }
    OVLoginAPI().LonginOutSendToService();
    ShareVale::sharedInstance().setLoginStyle(2);
}

namespace {

class HelperBtnForLogin final : public LoginFloatingButton {
public:
    void hideIfCreated() override {
        if (REZHelperBtn::isCreate()) REZHelperBtn::hide();
    }
    void showAfterLogin(const LoginResult& loginData, FailedBlock failed) override {
        // Nothing shows over the game for nobody.
        if (!AccountSession::played()) {
            engine::log("gamebox: nobody plays; the floating button stays hidden");
            return;
        }
        // A window left from an earlier login is shown again, so a second one isn't made for the
        // same button.
        if (REZHelperBtn::isCreate()) REZHelperBtn::show();
        else REZHelperBtn::shared()->create();
        auto button = REZHelperBtn::shared();
        // The session and the reply must be in place before startTimer, which reads both from the
        // button to decide on the limit.
        button->setSession(AccountSession::played());
        button->setFailedBlock(std::move(failed));
        button->setLoginData(loginData);
        button->startTimer();
    }
    void logOut() override { logOutOfGameBox(); }
};

} // namespace

// Each call gives a new adapter without state of its own; what it works on is the shared button.
std::shared_ptr<LoginFloatingButton> loginFloatingButton() { return std::make_shared<HelperBtnForLogin>(); }

} // namespace sdk::gamebox
