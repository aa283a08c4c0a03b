#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImageLoader.h"
#include "sdk/gamebox/account/LoginFloatingButton.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/OVBaseNav.h"
#include "sdk/gamebox/ui/REZMessage.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

const bool registered = (Storyboard::registerController(OVAlterLoginVC::kBoard, OVAlterLoginVC::kIdentifier,
                                                        [] { return OVAlterLoginVC::create(); }),
                         true);

// The login screen on screen: one login at a time, whoever asks.
std::weak_ptr<OVAlterLoginVC>& openScreen() {
    static std::weak_ptr<OVAlterLoginVC> screen;
    return screen;
}

std::function<void()>& speedOverlayShower() {
    static std::function<void()> show;
    return show;
}

// A value as a text: a text as it is, other values by their description,
// absent or JSON null as "".
std::string textOf(const Text& value) {
    if (!value || value->isNull()) return {};
    return value->type() == Value::Type::Text ? value->asText() : platform::description(*value);
}

} // namespace

std::shared_ptr<OVAlterLoginVC> OVAlterLoginVC::create() { return std::make_shared<OVAlterLoginVC>(); }

OVAlterLoginVC::~OVAlterLoginVC() { engine::log("loginVC已销毁"); }

void OVAlterLoginVC::setSpeedOverlayShower(std::function<void()> show) { speedOverlayShower() = std::move(show); }

std::string OVAlterLoginVC::logoURL() {
    return loginLogoAddress() + "?ag=" + textOf(ShareVale::sharedInstance().chanelid()) +
           "&time=" + NSStringURLEncode::getNowTimeTimestamp();
}

std::shared_ptr<OVAlterLoginVC> OVAlterLoginVC::loadAlterLoginVCResultSuccess(SuccessBlock success,
                                                                            FailedBlock failed,
                                                                            LoggedOutBlock loggedOut) {
    (void)registered;
    if (auto open = openScreen().lock(); open && open->isOpen()) {
        // Its login answers for both: a second screen would log in twice.
        engine::log("正在登录中稍后尝试");
        return open;
    }
    if (AccountSession::played()) {
        // The player plays already (also in a game restarted since): the
        // login is answered with that player, and no form opens.
        answerWithThePlayer(std::move(success), std::move(failed), std::move(loggedOut));
        return nullptr;
    }
    if (auto* button = LoginFloatingButton::installed()) button->hideIfCreated();
    auto controller = std::dynamic_pointer_cast<OVAlterLoginVC>(Storyboard::instantiate(kBoard, kIdentifier));
    FAIL_IF(!controller, nullptr, "gamebox: the login screen is not in its storyboard");
    controller->setSuccessBlock(std::move(success));
    controller->setFailedBlock(std::move(failed));
    controller->loggedOutBlock_ = std::move(loggedOut);
    openScreen() = controller;

    auto window = Window::create(Application::instance().screenBounds());
    window->setName("OVAlterLoginVC.window");
    window->setBackgroundColor(Color::black(0));
    window->setOpaque(false);
    auto navigation = OVBaseNav::create(controller);
    // The game shows through: only the backdrop dims it.
    navigation->view()->setBackgroundColor(Color::clear());
    navigation->view()->setOpaque(false);
    window->setRootViewController(navigation);
    controller->keyWindow_ = window;
    controller->previousKeyWindow_ = Application::instance().defaultKeyWindow();
    window->makeKeyAndVisible();
    if (auto dim = controller->dimView()) {
        dim->setAlpha(0);
        Animation::animate(kDimDuration, [dim] { dim->setAlpha(0.5); });
    }
    return controller;
}

void OVAlterLoginVC::answerWithThePlayer(SuccessBlock success, FailedBlock failed, LoggedOutBlock loggedOut) {
    // Answered on the next turn, as a login is never answered inside its
    // call: a game may still be setting up for the answer when it asks.
    MainQueue::async([success = std::move(success), failed = std::move(failed), loggedOut = std::move(loggedOut)] {
        if (!AccountSession::played()) {
            // Logged out since it was asked: the login goes on as one for nobody.
            loadAlterLoginVCResultSuccess(success, failed, loggedOut);
            return;
        }
        engine::log("gamebox: a login asked while the player plays is answered with that player");
        const AccountSession::Account& player = AccountSession::account();
        if (success) success(player.loginTime, player.subUserName, player.sign, player.isRz);
    });
}

void OVAlterLoginVC::loadView() {
    auto root = View::create(Application::instance().screenBounds());
    root->setName("OVAlterLoginVC");
    auto dim = View::create(root->bounds());
    dim->setName("OVAlterLoginVC.dim");
    dim->setBackgroundColor(Color::black());
    dim->setAlpha(0);
    root->addSubview(dim);
    dimView_ = dim;
    auto panel = OVLoginView::loadFromNib();
    if (panel) {
        panel->setCenter(root->bounds().center());
        root->addSubview(panel);
        loginView_ = panel;
    }
    setView(root);
}

void OVAlterLoginVC::viewDidLoad() {
    OVBaseVC::viewDidLoad();
    engine::log("zorb SDK版本 2.2");
    view()->setBackgroundColor(Color::clear());
    view()->setOpaque(false);
    auto panel = loginView();
    if (!panel) return;
    auto self = std::static_pointer_cast<OVAlterLoginVC>(shared_from_this());
    panel->setDelegate(std::shared_ptr<OVLoginViewDelegate>(self, static_cast<OVLoginViewDelegate*>(this)));
    panel->setTransform(AffineTransform::translation(0, -kDropDistance));
    panel->setCornerRadius(8);
    panel->setClipsToBounds(true);
    panel->setUsingStyle(0);
    if (auto picture = panel->loginPic.lock()) WebImageLoader::setImage(picture, logoURL());
    askForSpeedOverlay();
    applyLoginStyle();
}

bool OVAlterLoginVC::speedOverlayAllowed(const std::optional<Value>& reply) {
    return reply && reply->type() == Value::Type::Dictionary && codes::asInteger(reply->get("b")) == 1;
}

void OVAlterLoginVC::askForSpeedOverlay() {
    Value parameters = Value::dictionary();
    if (auto game = ShareVale::sharedInstance().gameID(); game && !game->isNull()) parameters.set("g", *game);
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kSpeed, parameters,
        [](const std::optional<Value>& object) {
            if (!speedOverlayAllowed(object)) return;
            if (auto& show = speedOverlayShower()) show();
            else engine::log("gamebox: the speed overlay is allowed but not installed");
        },
        [](const std::optional<std::string>&) {});
}

void OVAlterLoginVC::applyLoginStyle() {
    auto panel = loginView();
    if (!panel) return;
    ShareVale& share = ShareVale::sharedInstance();
    switch (share.loginStyle()) {
    case 1: {
        std::string name = textOf(share.userName()), password = textOf(share.passWord());
        if (auto field = panel->loginName.lock()) field->setText(name);
        if (auto field = panel->loginPwd.lock()) field->setText(password);
        panel->setCurrentUserName(name);
        panel->setCurrenPwd(password);
        panel->postLogin();
        break;
    }
    case 2: {
        panel->setUsingStyle(0);
        // Accounts of another service log in there, not with a name here.
        std::string name = textOf(share.userName());
        if (!name.empty() && name.find("weixin") == std::string::npos && name.find("qq") == std::string::npos)
            if (auto field = panel->loginName.lock()) field->setText(name);
        break;
    }
    default:
        break; // 0: the empty form
    }
}

void OVAlterLoginVC::viewWillAppear(bool animated) {
    OVBaseVC::viewWillAppear(animated);
    hiddenNavBar(true);
}

void OVAlterLoginVC::viewDidAppear(bool animated) {
    OVBaseVC::viewDidAppear(animated);
    auto panel = loginView();
    if (!panel) return;
    Animation::Options options;
    options.dampingRatio = 0.6;
    options.initialVelocity = 0.8;
    Animation::animate(0.5, options, [panel] { panel->setTransform(AffineTransform::identity()); });
}

void OVAlterLoginVC::ovLoginViewLoginSuccessLogintime(const Text& loginTime, const Text& userName, const Text& sign,
                                                      const LoginResult& loginData) {
    if (closing_ || reported_) {
        engine::log("gamebox: the login screen has reported its login already");
        return;
    }
    // From here the screen is done: a login the game asks inside its LOGIN
    // callback finds the player, not this screen (whose answer is spent).
    reported_ = true;
    const AccountSession::Id session = AccountSession::played();
    REZMessage::showMessage(std::string("登录成功"));
    AccountSession::setIsRz(session, loginData.rzStatus);
    if (successBlock_) successBlock_(loginTime, userName, sign, loginData.rzStatus);
    // The game may have logged out inside its LOGIN callback: nothing of the
    // session shows for nobody (no button, no countdown).
    if (AccountSession::played() == session && session) {
        if (auto* button = LoginFloatingButton::installed()) button->showAfterLogin(loginData, menuLogoutBlock());
    } else {
        engine::log("gamebox: the login ended while it was told; no floating button");
    }
    goBackToPreviousWindow();
}

bool OVAlterLoginVC::isOpen() const { return !closing_ && !reported_ && keyWindow_ && !keyWindow_->isHidden(); }

OVAlterLoginVC::FailedBlock OVAlterLoginVC::menuLogoutBlock() const {
    if (!loggedOutBlock_) return failedBlock_;
    return [loggedOut = loggedOutBlock_](const std::string&, const std::string&) { loggedOut(); };
}

void OVAlterLoginVC::ovLoginViewLoginFaildeMessage(const std::optional<std::string>& message,
                                                   const std::optional<std::string>& code) {
    if (failedBlock_) failedBlock_(message.value_or(""), code.value_or(""));
}

void OVAlterLoginVC::goBackToPreviousWindow() {
    if (closing_ || !keyWindow_) return;
    closing_ = true;
    // The completion holds the controller (and so the window) until it ends.
    auto self = std::static_pointer_cast<OVAlterLoginVC>(shared_from_this());
    auto finish = [self](bool) {
        // Key again only while ours is: a login screen opened meanwhile
        // (a switch in the LOGIN callback) keeps the key status.
        const bool wasKey = self->keyWindow_ && Application::instance().defaultKeyWindow() == self->keyWindow_;
        if (self->keyWindow_) self->keyWindow_->setHidden(true);
        self->keyWindow_.reset();
        auto previous = self->previousKeyWindow_.lock();
        if (wasKey && previous && !previous->isHidden()) previous->makeKeyWindow();
    };
    if (auto dim = dimView()) Animation::animate(kDimDuration, [dim] { dim->setAlpha(0); }, finish);
    else MainQueue::after(kDimDuration, [finish] { finish(true); });
}

void OVAlterLoginVC::touchesBegan(Point) {
    auto panel = loginView();
    if (!panel) return;
    panel->endEditing();
    // Also the follow-up's start when the tap comes within its 1.5 s; the
    // change-account button then leads back to the form.
    DelayedCalls::cancel(panel.get());
}

} // namespace sdk::gamebox
