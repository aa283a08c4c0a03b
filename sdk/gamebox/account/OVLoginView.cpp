/*
 * Runs the account panel: forms for login and for account or phone registration, a waiting state,
 * and the steps from a login reply to the report to the delegate. setUsingStyle picks the mode and
 * layoutSubviews stacks the rows from its constants. A login goes from postLogin through loggedIn,
 * a delayed initGameView, an optional real-name form, the notice and the sub-account screen, and
 * ends when AccountSession::play succeeds. The login's asynchronous steps capture attempt_ and
 * compare it before acting, so raising that counter cuts off what is still under way; session_ is
 * left, cleared or handed over along with it.
 */
#include "sdk/gamebox/account/OVLoginView.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/device/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/account/AccountTableView.h"
#include "sdk/gamebox/account/OVNoticeVC.h"
#include "sdk/gamebox/account/OVForgetPasswordVC.h"
#include "sdk/gamebox/account/OVShowHTMLVC.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/ui/OVProgressDP.h"
#include "sdk/gamebox/ui/REZMessage.h"

#include <algorithm>
#include <cstdio>

namespace sdk::gamebox {

using namespace platform::ui;

namespace {

// Lengths as the device's strings count them: UTF-16 code units.
size_t utf16Length(const std::string& utf8) {
    // Counting lead bytes alone is enough, since a sequence's first byte tells its length: "手机" is
    // six bytes but two units, and an emoji of four bytes is two units. Malformed UTF-8 is not
    // detected, only counted the same way.
    size_t units = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte
        units += c >= 0xF0 ? 2 : 1;       // four-byte sequences are surrogate pairs
    }
    return units;
}

// A field that is gone reads as empty text, so check() refuses it just as it refuses a field left
// blank.
std::string fieldText(const std::weak_ptr<TextField>& field) {
    auto f = field.lock();
    return f ? f->text() : std::string();
}

void setFieldText(const std::weak_ptr<TextField>& field, std::string text) {
    if (auto f = field.lock()) f->setText(std::move(text));
}

// A reply value as a toast or field text: absent and JSON null give none.
std::optional<std::string> textOf(const Text& value) {
    if (!value || value->isNull()) return std::nullopt;
    if (value->type() == platform::Value::Type::Text) return value->asText();
    // Other kinds, such as a number sent where a text was expected, are still shown, through their
    // description.
    return platform::description(*value);
}

Text asText(const std::string& text) { return platform::Value(text); }

// The real-name form's report for one login attempt: taken once, and only
// while that attempt runs.
class RealNameStep final : public REZRealNameDelegate {
public:
    // The panel owns this step through realNameStep_, so the way back must be weak; a strong
    // pointer would keep both alive in a cycle.
    RealNameStep(std::weak_ptr<OVLoginView> panel, uint64_t attempt) : panel_(std::move(panel)), attempt_(attempt) {}
    bool respondsToREZRealNameView() const override { return true; }
    void REZRealNameView(class REZRealNameView& form, const std::optional<LoginResult>& response) override {
        if (answered_) {
            engine::log("gamebox: a second report of the real-name form changes nothing");
            return;
        }
        // Marked before the attempt is checked, so a report that comes too late also uses up the
        // step.
        answered_ = true;
        auto panel = panel_.lock();
        if (panel && panel->isCurrentAttempt(attempt_, "the real-name form's report"))
            panel->REZRealNameView(form, response);
    }

private:
    std::weak_ptr<OVLoginView> panel_;
    uint64_t attempt_;
    bool answered_ = false;
};

// The sub-account screen's one outcome (a choice or a logout) for one login
// attempt.
class SubNameStep final : public REZSubNameVCDelegate {
public:
    SubNameStep(std::weak_ptr<OVLoginView> panel, uint64_t attempt) : panel_(std::move(panel)), attempt_(attempt) {}
    bool respondsToDidSelected() const override { return true; }
    void didSelectedREZSubNameVCTableViewWithResponse(const REZSubNameModel& model) override {
        if (auto panel = take("a sub-account choice")) panel->didSelectedREZSubNameVCTableViewWithResponse(model);
    }
    bool respondsToLoginOut() const override { return true; }
    void REZSubNameVCLoginOut() override {
        if (auto panel = take("a logout on the sub-account screen")) panel->REZSubNameVCLoginOut();
    }

private:
    // Both outcomes pass through here, so whichever comes first wins and a logout after a choice,
    // or the reverse, is only logged. Because a step is spent after one outcome, initSubNameVC
    // makes a fresh one for each screen it presents.
    std::shared_ptr<OVLoginView> take(const char* what) {
        if (answered_) {
            engine::log("gamebox: %s after the screen's outcome changes nothing", what);
            return nullptr;
        }
        answered_ = true;
        auto panel = panel_.lock();
        return panel && panel->isCurrentAttempt(attempt_, what) ? panel : nullptr;
    }
    std::weak_ptr<OVLoginView> panel_;
    uint64_t attempt_;
    bool answered_ = false;
};

} // namespace

std::shared_ptr<OVLoginView> OVLoginView::loadFromNib() {
    // The cast gives null when the nib's root is of another type, so the caller must test the
    // result.
    return std::dynamic_pointer_cast<OVLoginView>(Nib::load(kNibName));
}

OVLoginView::~OVLoginView() {
    DelayedCalls::cancel(this);
    // A login whose screen went before it was told is left with it.
    AccountSession::forget(sessionEnd_);
    AccountSession::abandon(session_);
}

void OVLoginView::awakeFromNib() {
    // The hooks are stored in the panel's own fields and hold it weakly; a strong capture would
    // keep the panel alive through its children.
    std::weak_ptr<OVLoginView> self = weakSelf();
    for (auto* field : {&loginName, &loginPwd, &registerName, &registerpwd, &signCode})
        if (auto f = field->lock())
            f->setShouldReturnHook([self](TextField& sender) {
                auto view = self.lock();
                return view ? view->fieldReturned(sender) : true;
            });
    if (auto button = sendCodeBtn.lock()) {
        // The buffer is large enough for any int: 6 bytes for the first two characters, at most 11
        // for the number, 3 for the last character and the terminator make 21 of 32.
        button->setTickHandler([](CountDownButton& sender, int left) {
            char title[32];
            std::snprintf(title, sizeof title, "剩余%d秒", left);
            sender.setTitle(title);
        });
        button->setFinishedHandler([](CountDownButton& sender) {
            // sendCode disabled the button before the count began, so the end of the count has to
            // enable it again.
            sender.setEnabled(true);
            sender.setTitle("重新获取");
        });
    }
}

// Modes.

void OVLoginView::setUsingStyle(int mode) {
    // Mode 0 is the login form, 1 registration by account name, 2 registration by phone, 3 waiting
    // for a login and 4 waiting for a registration. The row heights set here take effect only
    // through layoutSubviews at the end.
    UsingStyle_ = mode;
    stopCountDown();
    std::weak_ptr<OVLoginView> self = weakSelf();
    switch (mode) {
    case 0:
        loginViewH.constant = 310, registerH.constant = 0, welcomeTitleH.constant = 0, progressH.constant = 0,
        changeBtnH.constant = 0;
        // Mode 0 comes back after failures, logouts and account changes, so the flag keeps the
        // button to one target. Two targets would flip the selection twice per tap and leave it as
        // it was.
        if (auto button = accuntChange.lock(); button && !upDownAttached_) {
            button->addTarget([self](Button& sender) {
                if (auto view = self.lock()) view->btnUpOrDown(sender);
            });
            upDownAttached_ = true;
        }
        if (auto button = showOrHiddenBtn.lock(); button && !showHideAttached_) {
            button->addTarget([self](Button& sender) {
                if (auto view = self.lock()) view->btnShowOrHidden(sender);
            });
            showHideAttached_ = true;
        }
        // The login fields are not cleared in this mode, so after a failed login the player finds
        // the name and password still typed in.
        dismissProgress();
        break;
    case 1:
    case 2: {
        // Both registrations share one container and its fields. Only one link row has a height at
        // a time, and `distace` grows from 20 to 50 when the 45-point code row is absent.
        bool phone = mode == 2;
        loginViewH.constant = 0, registerH.constant = 310, signCodeH.constant = phone ? 45 : 0,
        distace.constant = phone ? 20 : 50, accountViewH.constant = phone ? 0 : 30,
        iphoneViewH.constant = phone ? 30 : 0, welcomeTitleH.constant = 0, progressH.constant = 0,
        changeBtnH.constant = 0;
        if (auto label = state.lock()) label->setText(phone ? "手机注册" : "账号注册");
        if (auto field = registerName.lock()) {
            field->setPlaceholder(phone ? "请输入手机号码" : "6-12位字母或数字");
            field->setKeyboardType(phone ? KeyboardType::NumberPad : KeyboardType::Default);
            field->setText("");
        }
        // The code is emptied only on entering the phone form; modes 1 and 4 leave its text alone.
        if (phone)
            if (auto field = signCode.lock()) {
                field->setKeyboardType(KeyboardType::NumberPad);
                field->setText("");
            }
        setFieldText(registerpwd, "");
        if (auto icon = registerNameIconView.lock())
            icon->setImage(Image::named(NSStringURLEncode::getImagePath(phone ? "orv_new_phone.png" : "orv_new_user.png"),
                                        NSStringURLEncode::applicationBundlePath()));
        if (auto button = selectBtn.lock(); button && !tickAttached_) {
            button->addTarget([self](Button& sender) {
                if (auto view = self.lock()) view->btnSelectedOrUnselected(sender);
            });
            tickAttached_ = true;
        }
        dismissProgress();
        break;
    }
    case 3:
    case 4:
        // Only a login in progress offers the change button; a running registration gives it no
        // height.
        loginViewH.constant = 0, registerH.constant = 0, welcomeTitleH.constant = 30, progressH.constant = 85,
        changeBtnH.constant = mode == 3 ? 40 : 0;
        // The greeting below reads currentUserName_, so a caller must set that before it switches
        // to mode 3.
        showProgress(mode == 3 ? "正在登陆" : "正在注册");
        if (auto label = tishiTitle.lock()) label->setText(mode == 3 ? currentUserName_ + ", 欢迎回来" : "");
        break;
    default:
        // An unknown mode skips the layout as well, so the panel keeps the rows of the mode before
        // it.
        return; // stored, nothing else
    }
    layoutSubviews();
}

void OVLoginView::dismissProgress() {
    // The dismissed display leaves its holder, so that attempts do not pile up there.
    if (auto display = dp_.lock()) {
        display->dismiss();
        display->removeFromSuperview();
    }
}

void OVLoginView::showProgress(const std::string& title) {
    dismissProgress();
    auto holder = progressView.lock();
    // Without a holder there is nothing to own the display, and the mode goes on with no progress
    // shown.
    if (!holder) return;
    auto display = OVProgressDP::initWithFrame({0, 0, 144, 85});
    holder->addSubview(display);
    // Only a weak pointer is kept: the holder owns the display, and taking it out of the holder in
    // dismissProgress may end it.
    dp_ = display;
    display->showWithTitle(title);
}

void OVLoginView::stopCountDown() {
    auto button = sendCodeBtn.lock();
    // A button that is disabled but not counting is still waiting for the reply to a code request,
    // and it must stay disabled until then.
    if (!button || !button->isCounting()) return;
    button->stop();
    // A count stopped half-way would leave the button disabled for good.
    button->setEnabled(true);
    button->setTitle("重新获取");
}

// Layout: the rows stacked from the constants.

void OVLoginView::layoutSubviews() {
    // A row without height is also hidden, so mode constants of 0 are enough to take a row away.
    // Rows whose view is gone are skipped, but their space still counts.
    auto place = [](const std::weak_ptr<View>& row, double x, double y, double width, double height) {
        auto view = row.lock();
        if (!view) return;
        view->setFrame({x, y, width, height});
        view->setHidden(height <= 0);
    };
    double y = 0;
    place(loginContainer, 0, y, kWidth, loginViewH.constant);
    y += loginViewH.constant;
    place(registerContainer, 0, y, kWidth, registerH.constant);
    y += registerH.constant;

    // Inside the registration container: the title, then after `distace`
    // (larger when the code row is away, to keep the form centred) the name,
    // code and password rows, the agreement row, the main button and one
    // link row.
    double r = 30 + distace.constant;
    // In mode 2 the name starts at 30 + 20 = 50, the code at 95, the password at 140, the
    // agreement at 190, the button at 220 and the link row at 265, ending at 295. In mode 1 the
    // name starts at 80 and the link row ends at 280. Both fit in the container's 310.
    place(registerNameView, 18, r, 264, 40);
    r += 45;
    // The constant includes a 5-point gap below the row: 45 gives a view of 40, and 0 must give 0
    // rather than -5.
    place(iphoneCodeView, 18, r, 264, signCodeH.constant > 0 ? signCodeH.constant - 5 : 0);
    r += signCodeH.constant;
    place(registerPwdView, 18, r, 264, 40);
    r += 50;
    place(agreementRow, 0, r, kWidth, 24);
    r += 30;
    place(std::static_pointer_cast<View>(registerButton.lock()), 18, r, 264, 40);
    r += 45;
    place(accountView, 0, r, kWidth, accountViewH.constant);
    // This row shares its position with the one above, which works because modes 1 and 2 give a
    // height to only one of them.
    place(iphoneView, 0, r, kWidth, iphoneViewH.constant);

    // The waiting rows, with a margin above and below while they show.
    bool waiting = welcomeTitleH.constant + progressH.constant + changeBtnH.constant > 0;
    if (waiting) y += 15;
    // In mode 3 the title starts at 15 and the progress at 45, and the change button follows at
    // 130 plus the gap. In mode 4 the title row keeps its 30 points although its text is empty.
    place(std::static_pointer_cast<View>(tishiTitle.lock()), 0, y, kWidth, welcomeTitleH.constant);
    y += welcomeTitleH.constant;
    place(progressView, (kWidth - 144) / 2, y, 144, progressH.constant);
    y += progressH.constant;
    if (progressH.constant > 0) y += kProgressTitleGap;
    place(std::static_pointer_cast<View>(changeButton.lock()), 60, y, kWidth - 120, changeBtnH.constant > 0 ? changeBtnH.constant - 5 : 0);
    y += changeBtnH.constant;
    if (waiting) y += 15;

    // The panel grows and shrinks around its centre: with the centre at 400, a form 310 high runs
    // from 245 to 555.
    Point centre = frame().center();
    setFrame({centre.x - kWidth / 2, centre.y - y / 2, kWidth, y});
}

// Actions.

void OVLoginView::gotoLoginAndQuickRegister(Button&) {
    // One action serves login and both registrations; the mode decides which. While waiting in
    // mode 3 or 4 a further tap sends nothing.
    endEditing();
    std::weak_ptr<OVLoginView> self = weakSelf();
    OVLoginAPI api;
    // A registration is an attempt too; its replies act only while it runs.
    auto registration = [this, self](int mode) {
        // The fields are read after this switch, and so is signCode in case 2. That works because
        // mode 4 leaves their text alone, while modes 1 and 2 would empty it.
        setUsingStyle(4);
        currentUserName_ = fieldText(registerName);
        currenPwd_ = fieldText(registerpwd);
        const uint64_t id = nextAttempt();
        // The callbacks carry the attempt's number and a weak pointer, so a reply after the panel
        // has gone or moved on to another attempt does nothing.
        auto success = [self, id](const RegisterResult& result) {
            auto view = self.lock();
            if (view && view->isCurrentAttempt(id, "a registration reply")) view->registered(result);
        };
        auto failure = [self, id, mode](const Message& message) {
            auto view = self.lock();
            if (view && view->isCurrentAttempt(id, "a registration failure")) view->registrationFailed(mode, message);
        };
        return std::make_pair(success, failure);
    };
    switch (UsingStyle_) {
    case 0:
        // The check has to come before the switch to a waiting mode, since it chooses its rules by
        // the mode and accepts modes it has no rules for.
        if (!check()) return;
        currentUserName_ = fieldText(loginName);
        currenPwd_ = fieldText(loginPwd);
        postLogin();
        break;
    case 1: {
        if (!check()) return;
        // The mode is passed along so that a failure can bring back the form the registration came
        // from.
        auto [success, failure] = registration(1);
        api.registerNewWithUsername(asText(currentUserName_), asText(currenPwd_), success, failure);
        break;
    }
    case 2: {
        if (!check()) return;
        auto [success, failure] = registration(2);
        api.registerNewWithPhoneNumber(asText(currentUserName_), asText(fieldText(signCode)), asText(currenPwd_),
                                       success, failure);
        break;
    }
    default:
        break; // waiting, or no mode: nothing
    }
}

void OVLoginView::registered(const RegisterResult& result) {
    toast(std::string("注册成功"));
    // The login that follows uses the name and password of the reply, not those typed. A missing
    // or null value becomes empty text.
    currentUserName_ = textOf(result.userName).value_or("");
    currenPwd_ = textOf(result.userPwd).value_or("");
    // Holds the view until it runs, and nothing cancels it: the account now
    // exists at the platform, and its login is a new attempt.
    auto self = std::static_pointer_cast<OVLoginView>(shared_from_this());
    MainQueue::after(kLoginAfterRegister, [self] { self->postLogin(); });
}

void OVLoginView::registrationFailed(int fromMode, const Message& message) {
    toast(message);
    // Going back to mode 1 or 2 empties the name and password, so the player types them again. The
    // delegate gets the code "-8" for each failed registration, whatever the message says.
    setUsingStyle(fromMode);
    loginFailedMessage(message, std::string("-8"));
}

// The attempt rule: each login (and registration) is an attempt of its
// own; changing the account, logging out on the sub-account screen, a new
// attempt and the reported login end it. A reply or a step of an attempt
// that has ended changes nothing but a log line.
bool OVLoginView::isCurrentAttempt(uint64_t attempt, const char* what) const {
    // The counter only goes up, so a number once ended does not become current again. If login 5
    // is replaced by login 6, a reply carrying 5 is logged and dropped.
    if (attempt == attempt_) return true;
    engine::log("gamebox: %s of an abandoned or finished login changes nothing", what);
    return false;
}

uint64_t OVLoginView::nextAttempt() {
    // The old session is left before the number changes, so a new attempt starts without a session
    // until loggedIn begins one.
    leaveSession();
    return ++attempt_;
}

void OVLoginView::leaveSession() {
    // The watcher is dropped before the session is abandoned, so that leaving a session on purpose
    // does not come back through sessionEnded. Zero then stands for no watcher and no session.
    AccountSession::forget(sessionEnd_);
    sessionEnd_ = 0;
    AccountSession::abandon(session_);
    session_ = 0;
}

void OVLoginView::abandonAttempt() {
    // The new number is not used by anyone: raising it is what makes pending replies and screens
    // stale. Dropping the steps and the form then clears what they left on the panel.
    nextAttempt();
    realNameStep_.reset();
    subNameStep_.reset();
    if (auto form = viewWithTag(kRealNameTag)) form->removeFromSuperview();
}

void OVLoginView::postLogin() {
    // currentUserName_ and currenPwd_ must be set by now, as they feed both the greeting and the
    // request.
    setUsingStyle(3);
    // Taken before the request goes out, so that its callbacks can capture the number they belong
    // to.
    const uint64_t id = nextAttempt();
    std::weak_ptr<OVLoginView> self = weakSelf();
    OVLoginAPI().LonginWithUsername(
        asText(currentUserName_), asText(currenPwd_),
        [self, id](const LoginResult& result) {
            auto view = self.lock();
            if (view && view->isCurrentAttempt(id, "a login reply")) view->loggedIn(result, id);
        },
        [self, id](const Message& message, const Message& code) {
            auto view = self.lock();
            if (view && view->isCurrentAttempt(id, "a login failure")) view->loginFailed(message, code);
        });
}

void OVLoginView::loggedIn(const LoginResult& result, uint64_t attempt) {
    // A session for nobody would send every request of the follow-up, and
    // the game's, for the empty account.
    const Text& name = result.userName;
    // A number is accepted as a name, and a text only if it has more than white space. Absent,
    // null, blank and other kinds are refused.
    const bool named = name && (name->isNumber() || (name->type() == platform::Value::Type::Text &&
                                                      !NSStringURLEncode::isEmptyOrWhitespace(name->asText())));
    if (!named) {
        engine::log("gamebox: a login reply that names no account starts no login");
        // This ends the attempt before the failure is shown, so nothing that belongs to it can act
        // once the login form is back.
        nextAttempt();
        loginFailed(std::string(kNoAccount), std::string("0"));
        return;
    }
    // The session begins here; the store and the game hear of it at the report.
    session_ = AccountSession::begin(result.userName, result.urserPwd, result.sid, result.isck);
    std::weak_ptr<OVLoginView> self = weakSelf();
    // The callback carries the attempt's number, which lets sessionEnded tell the end of this
    // login's session from that of an earlier one.
    sessionEnd_ = AccountSession::whenEnded(session_, [self, attempt] {
        if (auto view = self.lock()) view->sessionEnded(attempt);
    });
    // Kept for later steps: it stands in when the real-name form reports without a response, and
    // it goes to the delegate with the success.
    loginData_ = result;
    // The call is filed under `this`, so changeBtn, sessionEnded and the destructor can cancel it.
    // The attempt check also covers a call that another attempt has overtaken.
    DelayedCalls::perform(this, kFollowUpDelay, [self, result, attempt] {
        auto view = self.lock();
        if (view && view->isCurrentAttempt(attempt, "the follow-up")) view->initGameView(result);
    });
}

void OVLoginView::loginFailed(const Message& message, const Message& code) {
    toast(message);
    // Mode 0 is set before the delegate hears of the failure, so a delegate that calls back into
    // the panel finds the login form already in place.
    setUsingStyle(0);
    loginFailedMessage(message, code);
}

void OVLoginView::loginFailedMessage(const Message& message, const Message& code) {
    if (auto owner = delegate()) owner->ovLoginViewLoginFaildeMessage(message, code);
}

// The login follow-up.

bool OVLoginView::asksRealName(const LoginResult& loginData) {
    // "rz" equal to "1" (a number by its text) asks for the real name first.
    return loginData.rz && codes::equals(*loginData.rz, "1");
}

void OVLoginView::initGameView(const LoginResult& loginData) {
    initGameViewCalls_.push_back(loginData);
    // The two ways meet again in goNoticeViewWithResponse; the real-name form only puts a step in
    // front of it.
    if (asksRealName(loginData))
        setUpRealNameViewWithResponse(loginData);
    else
        goNoticeViewWithResponse(loginData);
}

void OVLoginView::setUpRealNameViewWithResponse(const LoginResult& response) {
    auto host = viewController();
    FAIL_IF(!host, , "gamebox: the login panel has no controller for the real-name prompt");
    const std::string title = "提示", message = "根据国家相关规定，需要用户进行实名认证";
    auto alert = AlertController::create(title, message);
    std::weak_ptr<OVLoginView> self = weakSelf();
    // The number is captured when the prompt is shown, not when it is tapped, since the login may
    // end while the prompt is up.
    const uint64_t attempt = attempt_;
    alert->addAction("确定", AlertController::ActionStyle::Default, [self, response, attempt] {
        auto view = self.lock();
        if (!view || !view->isCurrentAttempt(attempt, "the real-name prompt")) return;
        if (view->viewWithTag(kRealNameTag)) {
            engine::log("gamebox: the real-name form is already up");
            return;
        }
        auto form = sdk::gamebox::REZRealNameView::realNameView();
        FAIL_IF(!form, , "gamebox: the real-name form cannot be loaded");
        form->setTag(kRealNameTag);
        form->setReponse(response);
        // The check at the top of this action guarantees that session_ is still the session of
        // this login; once an attempt ends, it is cleared or belongs to another.
        form->setSession(view->session_);
        view->realNameStep_ = std::make_shared<RealNameStep>(self, attempt);
        form->setDelegate(view->realNameStep_);
        // The rounded panel clips what it holds: it takes the form's height
        // while the form is on it, keeping its centre.
        Point centre = view->center();
        Rect f = view->frame();
        double height = std::max(f.height, form->frame().height);
        // With its centre at 300, a panel 200 high that takes a form of 340 gets y = 130 and
        // height 340. The next layoutSubviews gives it back the height of its rows.
        view->setFrame({f.x, centre.y - height / 2, f.width, height});
        form->setFrame({0, 0, form->frame().width, form->frame().height});
        view->addSubview(form);
    });
    // Systems up to 8.3 keep the plain alert. Index 0 below is the single action added above.
    if (platform::DeviceProfile::current().systemVersionNumber() > 8.3f) {
        alert->setValue("attributedTitle", {title, Color::black(), 18});
        alert->setValue("attributedMessage", {message, Color::darkGray(), 15});
        alert->setActionValue(0, "titleTextColor", Color{1, 0.5, 0, 1});
    }
    // Held weakly, just so that sessionEnded can take the prompt down if it is still up.
    realNameAlert_ = alert;
    host->present(alert, true);
}

// The word `class` is needed in the parameter: inside this class the method's name hides the type
// of the same name.
void OVLoginView::REZRealNameView(class REZRealNameView&, const std::optional<LoginResult>& response) {
    goNoticeViewWithResponse(response ? *response : loginData_.value_or(LoginResult{}));
}

void OVLoginView::goNoticeViewWithResponse(const LoginResult& response) {
    // A result from the real-name form replaces the login's own here, and it is this one that
    // reaches the delegate at the end.
    loginData_ = response;
    // The old indicator is hidden first, because overwriting hud_ would leave it on screen with no
    // handle to remove it.
    if (hud_) hud_->hide(false);
    hud_ = ProgressHUD::show(shared_from_this(), true);
    if (hud_) hud_->setBackgroundColor(Color::black(0.1));
    std::weak_ptr<OVLoginView> self = weakSelf();
    const uint64_t attempt = attempt_;
    OVLoginAPI(session_).GetNoticeWithSuccess(
        [self, attempt](const GetNotice& notice) {
            auto view = self.lock();
            if (!view || !view->isCurrentAttempt(attempt, "a notice reply")) return;
            // The indicator is touched only after the attempt check; a stale reply would otherwise
            // take away the one that a newer login is showing.
            if (view->hud_) {
                view->hud_->hide(true);
                view->hud_.reset();
            }
            ShareVale& share = ShareVale::sharedInstance();
            // Ids compare by value and type: the text "1" is not the number 1.
            Text stored = share.noticeId();
            bool sameId = stored && notice.noticeId && platform::isEqualValue(*stored, *notice.noticeId);
            // Only a text is shown: anything else (null, a number) skips the notice.
            bool noContent = !notice.content || notice.content->type() != platform::Value::Type::Text;
            // Status "1" shows a notice even if its id is the stored one. With any other status,
            // stored 7 and reply 7 skip it, while reply 8, or nothing stored, shows it. Without a
            // text it is skipped in all cases.
            if ((notice.status != "1" && sameId) || noContent) {
                view->initSubNameVC();
                return;
            }
            // A JSON-null id cannot be stored: the stored id is removed, so the
            // next notice shows whatever its id.
            Text id = notice.noticeId && !notice.noticeId->isNull() ? notice.noticeId : std::nullopt;
            share.setNoticeId(id);
            auto host = view->viewController();
            auto board = Storyboard::instantiate("OVUserShow", "OVNoticeVC");
            auto page = std::dynamic_pointer_cast<OVNoticeVC>(board);
            auto parent = view->superview();
            if (!host || !page || !parent) {
                engine::log("gamebox: the notice cannot be shown; going on to the sub-accounts");
                view->initSubNameVC();
                return;
            }
            // Closing the notice does not show the panel again; REZSubNameVCLoginOut and
            // sessionEnded bring it back, which is why both call setHidden(false).
            view->setHidden(true);
            // The flag is on the heap so that copies of the block share one value and the lambda
            // can change it without being mutable.
            auto closed = std::make_shared<bool>(false);
            page->setNoticeHiddenBlock([self, attempt, closed](OVNoticeVC& shown) {
                if (*closed) return; // the close button tapped again while it goes
                *closed = true;
                // The page is taken down even if its login has ended; only the step to the
                // sub-accounts depends on the attempt.
                if (auto v = shown.view()) v->removeFromSuperview();
                shown.removeFromParentViewController();
                auto v = self.lock();
                if (v && v->isCurrentAttempt(attempt, "the notice's close")) v->initSubNameVC();
            });
            parent->addSubview(page->view());
            if (auto text = page->textView()) text->setText(textOf(notice.content).value_or(""));
            host->addChildViewController(page);
            view->notice_ = page;
        },
        [self, attempt](const Message&, const Message&) {
            // A failed notice request does not fail the login: after the same checks it goes on to
            // the sub-accounts as if there were no notice.
            auto view = self.lock();
            if (!view || !view->isCurrentAttempt(attempt, "a notice failure")) return;
            if (view->hud_) {
                view->hud_->hide(true);
                view->hud_.reset();
            }
            view->initSubNameVC();
        });
}

void OVLoginView::initSubNameVC() {
    auto host = viewController();
    auto screen = std::dynamic_pointer_cast<REZSubNameVC>(Storyboard::instantiate("OVUserShow", "REZSubNameVC"));
    FAIL_IF(!host || !screen, , "gamebox: the sub-account screen cannot be shown");
    screen->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    screen->setSession(session_);
    host->present(screen, true);
    // A screen gets its own step, tied to the attempt running now. subNameStep_ holds it, and
    // replacing it drops the step of the screen before.
    subNameStep_ = std::make_shared<SubNameStep>(weakSelf(), attempt_);
    screen->setDelegate(subNameStep_);
    subNameVC_ = screen;
    // The real-name form stays on the panel through the notice stage and is removed only here, if
    // the login used one.
    if (auto form = viewWithTag(kRealNameTag)) form->removeFromSuperview();
}

void OVLoginView::didSelectedREZSubNameVCTableViewWithResponse(const REZSubNameModel& model) {
    // Nothing reports a login without a user name: the player chooses again.
    if (!model.hasUserName()) {
        engine::log("gamebox: a sub-account without a user name cannot log in");
        // The attempt and its session go on; the new screen comes with an unused step, so a second
        // choice is accepted.
        initSubNameVC();
        return;
    }
    std::weak_ptr<OVLoginView> self = weakSelf();
    const uint64_t attempt = attempt_;
    Animation::Options options;
    options.curve = AnimationCurve::EaseIn;
    options.dampingRatio = 0.75;
    options.initialVelocity = 0;
    // The panel slides down first and the report goes out when the animation completes. The model
    // is captured by value, because the reference passed in need not last that long.
    Animation::animate(
        kDropSeconds, options, [self] {
            if (auto view = self.lock()) view->setTransform(AffineTransform::translation(0, kDropDistance));
        },
        [self, model, attempt](bool) {
            // The animation's own result is ignored, so an interrupted slide still reports the
            // login.
            auto view = self.lock();
            if (!view || !view->isCurrentAttempt(attempt, "the login's report")) return;
            // What the game is told and what the SDK holds change here,
            // together: the store takes the session's account with the
            // sub-account as the report goes out.
            if (!AccountSession::play(view->session_, model.username, model.login_time, model.sign))
                return view->sessionEnded(attempt);
            ShareVale::sharedInstance().setLoginStyle(1);
            // The attempt, the watcher and the session are all released before the delegate is
            // called, so a delegate that calls back into the panel finds no login running.
            ++view->attempt_; // reported: the attempt is over
            AccountSession::forget(view->sessionEnd_);
            view->sessionEnd_ = 0;
            view->session_ = 0; // played: the game's from here, no longer the panel's
            if (auto owner = view->delegate())
                owner->ovLoginViewLoginSuccessLogintime(model.login_time, model.username, model.sign,
                                                        view->loginData_.value_or(LoginResult{}));
            if (auto display = view->dp_.lock()) display->dismiss();
        });
}

void OVLoginView::REZSubNameVCLoginOut() {
    // This ends the attempt and abandons its session, so the logout leaves nothing that could
    // still report. The panel may be hidden by a notice, so it is shown again before mode 0 is
    // laid out.
    abandonAttempt();
    setHidden(false);
    setUsingStyle(0);
    ShareVale::sharedInstance().setLoginStyle(0);
}

void OVLoginView::sessionEnded(uint64_t attempt) {
    // The session is already over, so its ids are only cleared; there is nothing to forget or
    // abandon. For the same reason attempt_ is raised directly below instead of through
    // nextAttempt. The delegate is not told of this end.
    sessionEnd_ = 0;
    session_ = 0;
    if (!isCurrentAttempt(attempt, "the end of an account session")) return;
    engine::log("gamebox: the account session ended; its login follow-up ends with it");
    ++attempt_;
    realNameStep_.reset();
    subNameStep_.reset();
    DelayedCalls::cancel(this);
    if (hud_) {
        hud_->hide(false);
        hud_.reset();
    }
    // Its screens go at once: none of them can report into the next session.
    auto dropPresented = [](const std::shared_ptr<ViewController>& shown) {
        if (!shown) return;
        // The screen is dismissed through its presenter and without animation; one that is no
        // longer presented has no presenter and is left alone.
        if (auto presenter = shown->presentingViewController()) presenter->dismiss(false);
    };
    dropPresented(realNameAlert_.lock());
    dropPresented(subNameVC_.lock());
    if (auto form = viewWithTag(kRealNameTag)) form->removeFromSuperview();
    if (auto page = notice_.lock()) {
        if (page->isViewLoaded()) page->view()->removeFromSuperview();
        page->removeFromParentViewController();
    }
    // The session can end when the success slide has already moved the panel, so the shift is
    // undone before the login form returns.
    setTransform(AffineTransform::identity());
    setHidden(false);
    setUsingStyle(0);
}

void OVLoginView::changeBtn(Button&) {
    // Raising the attempt comes first, so a reply that arrives from here on is dropped. The cancel
    // at the end also removes a follow-up that is waiting for its delay.
    abandonAttempt();
    setUsingStyle(0);
    if (hud_) {
        hud_->hide(true);
        hud_.reset();
    }
    DelayedCalls::cancel(this);
}

bool OVLoginView::check() {
    auto fail = [this](const char* text) {
        toast(std::string(text));
        return false;
    };
    // The tests run in a fixed order and the first failure alone is shown: with both login fields
    // empty, only the password is named. Registrations go on to the agreement tick after the
    // switch, login does not.
    switch (UsingStyle_) {
    case 0:
        if (fieldText(loginPwd).empty()) return fail("密码不能为空");
        if (fieldText(loginName).empty()) return fail("用户名不能为空");
        return true;
    case 1:
        if (utf16Length(fieldText(registerpwd)) < 6) return fail("密码不少于6位");
        if (utf16Length(fieldText(registerName)) < 6) return fail("用户名不少于6位");
        break;
    case 2:
        if (utf16Length(fieldText(registerpwd)) < 6) return fail("密码不少于6位");
        if (fieldText(signCode).empty()) return fail("验证码不能为空");
        // The number must be exactly 11 units long, so 10 or 12 digits are refused with the same
        // message; sendCode applies the same length.
        if (utf16Length(fieldText(registerName)) != 11) return fail("手机号码位数不对");
        break;
    default:
        return true;
    }
    auto tick = selectBtn.lock();
    // A tick button that is gone counts as not ticked, so a registration cannot pass without the
    // agreement.
    if (!tick || !tick->isSelected()) return fail("请确认协议");
    return true;
}

void OVLoginView::sendCode(CountDownButton& sender) {
    endEditing();
    // In the phone form, registerName holds the phone number rather than an account name.
    std::string phone = fieldText(registerName);
    if (utf16Length(phone) != 11) {
        toast(std::string("请填写正确的手机号"));
        return;
    }
    // One code request at a time: the button waits for its reply.
    if (codeAsked_) {
        engine::log("gamebox: an SMS code is asked already");
        return;
    }
    // Only the reply clears this flag. It belongs to the panel, so it outlasts a change of mode,
    // where the look of the button alone might not tell that a request is out.
    codeAsked_ = true;
    sender.setEnabled(false);
    std::weak_ptr<OVLoginView> self = weakSelf();
    std::weak_ptr<CountDownButton> button = std::static_pointer_cast<CountDownButton>(sender.shared_from_this());
    // This request carries no attempt number: it belongs to the form, and a login or registration
    // started meanwhile does not void its reply.
    OVLoginAPI().getAuthCodeWithPhoneNumber(
        asText(phone),
        [self, button](const RegisterResult& result) {
            auto view = self.lock();
            if (!view) return;
            view->codeAsked_ = false;
            view->toast(textOf(result.mesage));
            if (auto b = button.lock()) {
                // The button stays disabled for the whole count; the finished handler enables it
                // again, or stopCountDown if the mode changes first.
                b->setEnabled(false);
                b->start(kCodeSeconds); // titles "剩余30秒" now, then each second
            }
        },
        [self, button](const Message& message) {
            auto view = self.lock();
            if (!view) return;
            view->codeAsked_ = false;
            view->toast(message);
            if (auto b = button.lock()) {
                // After a failure there is no count to wait for, so the player can ask again at
                // once.
                b->setEnabled(true);
                b->setTitle("获取验证码");
            }
        });
}

void OVLoginView::regist(Button&) {
    endEditing();
    setUsingStyle(2);
}

void OVLoginView::accountRegister(Button&) {
    endEditing();
    setUsingStyle(1);
}

void OVLoginView::phoneRegister(Button&) {
    endEditing();
    setUsingStyle(2);
}

void OVLoginView::backLogin(Button&) {
    endEditing();
    setUsingStyle(0);
}

void OVLoginView::protocalAction(Button&) {
    endEditing();
    pushPage(OVShowHTMLVC::create());
}

void OVLoginView::forgetPasswordAction(Button&) {
    endEditing();
    pushPage(OVForgetPasswordVC::create());
}

void OVLoginView::pushPage(std::shared_ptr<ViewController> page) {
    auto controller = viewController();
    auto navigation = controller ? controller->navigationController() : nullptr;
    // Pages need a navigation controller around the panel's host; without one the tap only leaves
    // a log line.
    FAIL_IF(!navigation, , "gamebox: the login panel has no navigation controller for its page");
    navigation->pushViewController(std::move(page), true);
}

// Saved accounts, password visibility, agreement tick.

void OVLoginView::btnUpOrDown(Button& sender) {
    // The button's selected state is the record of whether the list is open, so whatever closes
    // the list must also reset the button, as didSelectRow does.
    if (sender.isSelected()) {
        closeAccountList();
    } else {
        auto list = AccountTableView::init();
        list->setBackgroundColor({240 / 255.0, 240 / 255.0, 240 / 255.0, 1});
        list->setFrame(kAccountListFrame);
        auto self = std::static_pointer_cast<OVLoginView>(shared_from_this());
        // The aliasing constructor shares the panel's own reference count while pointing at its
        // TableViewDelegate base, so no second count is made for the same object.
        list->setDelegate(std::shared_ptr<TableViewDelegate>(self, static_cast<TableViewDelegate*>(this)));
        addSubview(list);
        tableView_ = list;
    }
    sender.setSelected(!sender.isSelected());
}

void OVLoginView::closeAccountList() {
    if (auto list = tableView_.lock()) list->removeFromSuperview();
}

void OVLoginView::didSelectRow(TableView& table, IndexPath path) {
    table.deselectRow(path, true);
    if (auto cell = table.cellForRow(path)) cell->textLabel()->setTextColor({1, 0, 0, 1});
    auto list = tableView_.lock();
    // The row is tested for a negative value before the cast to size_t. A row outside the data
    // fills in nothing, but the list still closes.
    if (list && path.row >= 0 && size_t(path.row) < list->dataArray().size()) {
        const platform::Value& entry = list->dataArray()[size_t(path.row)];
        // An entry's first element is the name and its last the password, so ["anna", "pw"] fills
        // both fields. An entry with one element puts it in both, and an empty one changes
        // nothing.
        if (entry.type() == platform::Value::Type::Array && entry.size() > 0) {
            setFieldText(loginName, AccountTableView::shownText(entry.at(0)));
            setFieldText(loginPwd, AccountTableView::shownText(entry.at(entry.size() - 1)));
        }
    }
    if (auto button = accuntChange.lock()) button->setSelected(false);
    closeAccountList();
}

void OVLoginView::btnShowOrHidden(Button& sender) {
    // Selected means the password is visible. The state is read before the flip, so a tap on a
    // selected button turns secure entry back on.
    if (auto field = loginPwd.lock()) field->setSecureTextEntry(sender.isSelected());
    sender.setSelected(!sender.isSelected());
}

void OVLoginView::btnSelectedOrUnselected(Button& sender) { sender.setSelected(!sender.isSelected()); }

// Editing.

bool OVLoginView::fieldReturned(TextField& field) {
    field.resignFirstResponder();
    std::shared_ptr<TextField> next;
    // Return moves down the visible form: login name to password, phone number to code to
    // password, account name straight to password. The password fields have no successor, so there
    // the keyboard just closes.
    if (&field == loginName.lock().get()) next = loginPwd.lock();
    else if (&field == registerName.lock().get()) next = UsingStyle_ == 2 ? signCode.lock() : registerpwd.lock();
    else if (&field == signCode.lock().get()) next = registerpwd.lock();
    if (next) next->becomeFirstResponder();
    return true;
}

void OVLoginView::endEditing() {
    auto responder = Keyboard::instance().firstResponder();
    // Only a field inside this panel gives up the keyboard; one elsewhere in the host's screen
    // keeps it.
    if (responder && responder->isDescendantOf(*this)) responder->resignFirstResponder();
}

void OVLoginView::touchesBegan(Point) { endEditing(); }

std::shared_ptr<ViewController> OVLoginView::viewController() const {
    // The search starts above the panel and takes the nearest ancestor that has a controller. The
    // qualified call runs the base class's version on each ancestor, so an override is not entered
    // along the way.
    for (auto view = superview(); view; view = view->superview())
        if (auto controller = view->View::viewController()) return controller;
    return nullptr;
}

void OVLoginView::toast(const std::optional<std::string>& text) {
    REZMessage::showMessage(text, shared_from_this());
}

} // namespace sdk::gamebox
