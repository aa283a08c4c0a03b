#pragma once
// The game-box login and registration panel: the login form (mode 0),
// account registration (1), phone registration with an SMS code (2), and
// the waiting rows of a login (3) and a registration (4). Its layout is the
// interface file "OVLoginView" (OVLoginViewLayout.cpp, registered in the
// Nib registry): a panel 300 points wide whose rows are shown and hidden by
// the per-mode constants below, the panel's height their sum.
//
// It checks the input of the current mode, sends the account requests
// (OVLoginAPI), shows its toasts on itself, reports failures to its
// delegate, stores the session in ShareVale after a login and, 1.5 s later,
// starts the login follow-up (`initGameView`, a delayed call aimed at the
// view that `changeBtn` cancels). The login after a registration runs one
// second later on the main queue and nothing cancels it.
//
// The follow-up: the real-name prompt and form when the reply's "rz" is the
// text "1", then the notice ("Sdkmsg/indexios", shown or skipped by its
// status and id), then the sub-account screen; the chosen sub-account's
// login time, name and sign go to the delegate after the panel has dropped
// away (0.6 s spring); a logout there brings the login form back with
// loginStyle 0.
//
// Each login is an attempt of its own (sdk/gamebox/account/README.md, "One
// account at a time"): its replies and follow-up steps act only while it
// runs; a new login, the change-account button, the sub-account screen's
// logout and the reported login end it. Its login reply begins an account
// session (AccountSession); the follow-up's screens and requests belong to
// it, and when it ends from outside (the game's logout) the follow-up ends
// and the form is back. The session's account is stored, and the game
// told, only at the report after the panel's drop.
//
// Ownership: the delegate is held weakly; request callbacks hold the view
// weakly, the pending login after a registration strongly. Subviews are
// owned by the view tree; the fields below are weak links into it.
//
// Threads: main thread only.

#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CountDownButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/account/REZSubNameVC.h"
#include "sdk/gamebox/net/ReplyModels.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

class AccountTableView;
class OVNoticeVC;
class OVProgressDP;

// The owner's side. Both operations are optional: the defaults do nothing.
class OVLoginViewDelegate {
public:
    virtual ~OVLoginViewDelegate() = default;
    virtual void ovLoginViewLoginSuccessLogintime(const Text& loginTime, const Text& userName, const Text& sign,
                                                  const LoginResult& loginData) {}
    virtual void ovLoginViewLoginFaildeMessage(const std::optional<std::string>& message,
                                               const std::optional<std::string>& code) {}
};

// A layout constraint's constant: the row it sizes reads it at layout.
struct LayoutConstant {
    double constant = 0;
};

class OVLoginView : public platform::ui::View,
                    public platform::ui::TableViewDelegate,
                    public REZRealNameDelegate,
                    public REZSubNameVCDelegate {
public:
    static constexpr const char* kNibName = "OVLoginView";
    static constexpr double kWidth = 300;
    static constexpr double kFollowUpDelay = 1.5;      // login success → initGameView
    static constexpr double kLoginAfterRegister = 1.0; // registration success → postLogin
    static constexpr int kCodeSeconds = 30;
    // Room under the progress row for the progress display's title, which
    // hangs below its 85-point frame.
    static constexpr double kProgressTitleGap = 28;
    // The saved-accounts list's place in the panel.
    static constexpr platform::ui::Rect kAccountListFrame{18, 116, 264, 126};
    // The failure of a login reply that names no account (code "0").
    static constexpr const char* kNoAccount = "登录失败";

    // The panel from its interface file (null when it is not registered).
    static std::shared_ptr<OVLoginView> loadFromNib();
    // Whether a login's follow-up begins with the real-name form: "rz"
    // equal to "1".
    static bool asksRealName(const LoginResult& loginData);
    explicit OVLoginView(platform::ui::Rect frame = {0, 0, kWidth, 310}) : View(frame) {}
    ~OVLoginView() override;

    // Modes 0 to 4 (table in the README); any other value is stored and
    // changes nothing else. Every call stops the SMS count-down.
    void setUsingStyle(int mode);
    int UsingStyle() const { return UsingStyle_; }

    // A login with currentUserName and currenPwd (mode 3, "login/dologin"):
    // a new attempt, which ends every earlier one.
    void postLogin();
    // Whether `attempt` is still the one running; a reply or step of an
    // ended attempt (replaced, abandoned by the change-account button or the
    // sub-account screen's logout, or reported) logs `what` and changes
    // nothing.
    bool isCurrentAttempt(uint64_t attempt, const char* what) const;
    uint64_t attempt() const { return attempt_; }
    // The account session the running attempt's login reply began (0 before
    // the reply, and once it has ended).
    AccountSession::Id session() const { return session_; }
    // The input check of the current mode; shows the first failing test's toast.
    bool check();
    using Message = std::optional<std::string>;
    void loginFailedMessage(const Message& message, const Message& code);
    // The nearest view controller: from the superview up, the first view
    // that is a controller's root view gives it; none yields null.
    std::shared_ptr<platform::ui::ViewController> viewController() const;

    // The login follow-up's entry; the replies it started with are kept
    // (initGameViewCalls) for tests and tools.
    virtual void initGameView(const LoginResult& loginData);
    const std::vector<LoginResult>& initGameViewCalls() const { return initGameViewCalls_; }
    // Its steps, in order.
    static constexpr int kRealNameTag = 1000;
    static constexpr double kDropSeconds = 0.6;
    static constexpr double kDropDistance = 600;
    void setUpRealNameViewWithResponse(const LoginResult& response);
    void goNoticeViewWithResponse(const LoginResult& response);
    void initSubNameVC();
    // The real-name form's report (REZRealNameDelegate).
    bool respondsToREZRealNameView() const override { return true; }
    void REZRealNameView(class REZRealNameView& form, const std::optional<LoginResult>& response) override;
    // The sub-account screen's reports (REZSubNameVCDelegate).
    bool respondsToDidSelected() const override { return true; }
    void didSelectedREZSubNameVCTableViewWithResponse(const REZSubNameModel& model) override;
    bool respondsToLoginOut() const override { return true; }
    void REZSubNameVCLoginOut() override;
    // The real-name prompt and the sub-account screen while they are up.
    std::shared_ptr<platform::ui::AlertController> realNameAlert() const { return realNameAlert_.lock(); }
    std::shared_ptr<REZSubNameVC> subNameVC() const { return subNameVC_.lock(); }

    // Actions (what the panel's buttons send).
    void gotoLoginAndQuickRegister(platform::ui::Button& sender);
    void sendCode(platform::ui::CountDownButton& sender);
    void regist(platform::ui::Button& sender);
    void accountRegister(platform::ui::Button& sender);
    void phoneRegister(platform::ui::Button& sender);
    void backLogin(platform::ui::Button& sender);
    void changeBtn(platform::ui::Button& sender);
    void btnUpOrDown(platform::ui::Button& sender);
    void btnShowOrHidden(platform::ui::Button& sender);
    void btnSelectedOrUnselected(platform::ui::Button& sender);
    // The agreement and forgot-password links push their pages on the
    // navigation controller of the nearest view controller (the login
    // screen's); without one they only log.
    void protocalAction(platform::ui::Button& sender);
    void forgetPasswordAction(platform::ui::Button& sender);

    // The saved-accounts list's row choice.
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    // A touch on the panel ends editing.
    void touchesBegan(platform::ui::Point screenPoint) override;
    // Resigns the first responder when it is one of this panel's fields.
    void endEditing();

    // State.
    const std::string& currentUserName() const { return currentUserName_; }
    void setCurrentUserName(std::string name) { currentUserName_ = std::move(name); }
    const std::string& currenPwd() const { return currenPwd_; }
    void setCurrenPwd(std::string password) { currenPwd_ = std::move(password); }
    std::shared_ptr<OVLoginViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OVLoginViewDelegate>& delegate) { delegate_ = delegate; }
    const std::optional<LoginResult>& loginData() const { return loginData_; }
    void setLoginData(std::optional<LoginResult> data) { loginData_ = std::move(data); }
    std::shared_ptr<OVProgressDP> dp() const { return dp_.lock(); }
    std::shared_ptr<AccountTableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::ui::ProgressHUD> hud() const { return hud_; }
    void setHud(std::shared_ptr<platform::ui::ProgressHUD> hud) { hud_ = std::move(hud); }

    // The constraints whose constants the modes set.
    LayoutConstant loginViewH, registerH, signCodeH, distace, accountViewH, iphoneViewH, progressH, changeBtnH,
        welcomeTitleH;
    // Places the rows from the constants and sets the panel's height,
    // keeping its centre (the interface file's constraints).
    void layoutSubviews();

    // The interface elements; the layout fills them.
    template <typename T>
    using Weak = std::weak_ptr<T>;
    Weak<platform::ui::ImageView> loginPic;
    Weak<platform::ui::View> LoginNameView, LoginPwdView;
    Weak<platform::ui::TextField> loginName, loginPwd;
    Weak<platform::ui::Button> accuntChange, showOrHiddenBtn;
    Weak<platform::ui::Label> state;
    Weak<platform::ui::View> registerNameView, registerPwdView, iphoneCodeView;
    Weak<platform::ui::ImageView> registerNameIconView;
    Weak<platform::ui::TextField> registerName, registerpwd, signCode;
    Weak<platform::ui::CountDownButton> sendCodeBtn;
    Weak<platform::ui::Button> selectBtn, protocalbtn;
    Weak<platform::ui::View> progressView;
    Weak<platform::ui::Label> tishiTitle;
    // The rows the constants size (containers of the elements above).
    Weak<platform::ui::View> loginContainer, registerContainer, agreementRow, accountView, iphoneView;
    // The main button of each form (both send gotoLoginAndQuickRegister)
    // and the change-account button of mode 3.
    Weak<platform::ui::Button> loginButton, registerButton, changeButton;

    // Wires the fields' return keys and the panel's own actions; the
    // interface file calls it once its elements are in place.
    void awakeFromNib();

private:
    std::weak_ptr<OVLoginView> weakSelf() {
        return std::static_pointer_cast<OVLoginView>(shared_from_this());
    }
    void toast(const std::optional<std::string>& text);
    void dismissProgress();
    void showProgress(const std::string& title);
    void stopCountDown();
    void closeAccountList();
    void registered(const RegisterResult& result);
    void registrationFailed(int fromMode, const Message& message);
    void loggedIn(const LoginResult& result, uint64_t attempt);
    // A new attempt: the session of the one before, still untold, is left.
    uint64_t nextAttempt();
    void leaveSession();
    // Ends the running attempt and takes its real-name form away.
    void abandonAttempt();
    // The session of `attempt` ended from outside: the follow-up's screens
    // go and the form is back.
    void sessionEnded(uint64_t attempt);
    void loginFailed(const Message& message, const Message& code);
    bool fieldReturned(platform::ui::TextField& field);
    void pushPage(std::shared_ptr<platform::ui::ViewController> page);

    int UsingStyle_ = 0;
    uint64_t attempt_ = 0;
    AccountSession::Id session_ = 0;
    AccountSession::Token sessionEnd_ = 0;
    // The reports of the real-name form and the sub-account screen for the
    // running attempt (the form and the screen hold them weakly).
    std::shared_ptr<REZRealNameDelegate> realNameStep_;
    std::shared_ptr<REZSubNameVCDelegate> subNameStep_;
    std::string currentUserName_, currenPwd_;
    std::weak_ptr<OVLoginViewDelegate> delegate_;
    std::weak_ptr<OVProgressDP> dp_;
    std::weak_ptr<AccountTableView> tableView_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    std::optional<LoginResult> loginData_;
    std::vector<LoginResult> initGameViewCalls_;
    std::weak_ptr<platform::ui::AlertController> realNameAlert_;
    std::weak_ptr<REZSubNameVC> subNameVC_;
    std::weak_ptr<OVNoticeVC> notice_;
    // The SMS code's request is out: the button waits for its reply.
    bool codeAsked_ = false;
    // A target added twice to a control fires once: each is attached once.
    bool upDownAttached_ = false, showHideAttached_ = false, tickAttached_ = false;
};

} // namespace sdk::gamebox
