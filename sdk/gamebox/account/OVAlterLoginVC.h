#pragma once
// The game-box login screen: a window of its own above the game (dimmed to
// black at 50 % over 0.5 s by a backdrop view, as the window's own colour
// does not animate) whose root is an OVBaseNav holding this
// controller, which hosts the login panel (OVLoginView). The panel drops in
// from above; the screen asks "pay/getjiasu" whether the speed overlay's
// button may show, and acts on the stored login style (0 empty form, 1 log
// the stored account in at once, 2 the form with the stored name unless it
// is a WeChat or QQ account). After a login and the follow-up it shows
// "登录成功", hands the sub-account to SuccessBlock, starts the floating
// button with the play-time countdown and closes: the background fades to
// clear over 0.5 s, then the window is hidden and released, and the
// controller with it.
//
// Made from the storyboard "OVUserShow" under "OVAlterLoginVC".
//
// Ownership: the controller holds its window (`keyWindow`) and the window
// holds the controller through its navigation controller; that cycle keeps
// the open screen alive with nobody else holding it, and closing breaks it.
// The login panel is the view tree's; the controller links it weakly and is
// its delegate.
// Threads: main thread only.

#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/account/OVLoginView.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdk::gamebox {

class OVAlterLoginVC : public OVBaseVC, public OVLoginViewDelegate {
public:
    // Login time, account name (the chosen sub-account's), sign (the
    // sub-account's, as its model keeps it) and the login's rzStatus, each
    // as the reply gave it (absent when the reply lacked it).
    using SuccessBlock =
        std::function<void(const Text& loginTime, const Text& userName, const Text& sign, const Text& rzStatus)>;
    // Message and code texts ("" for none); the floating button takes the
    // same callback, through which the menu reports its logout ("注销", "-9").
    using FailedBlock = std::function<void(const std::string& message, const std::string& code)>;
    // The floating menu's logout, told apart from a refused login.
    using LoggedOutBlock = std::function<void()>;

    static constexpr const char* kBoard = "OVUserShow";
    static constexpr const char* kIdentifier = "OVAlterLoginVC";
    static constexpr double kDimDuration = 0.5;
    static constexpr double kDropDistance = 600;

    // Opens the login screen: hides a shown floating button, makes the
    // controller from the storyboard with the callbacks, and shows its
    // window. Returns the controller (null when the storyboard has no such
    // scene); callers need not keep it. One login at a time: while a screen
    // is open (and not closing after its login) it is returned and the new
    // callbacks are dropped, with the line "正在登录中稍后尝试". While a
    // player plays (the game was told of a login and of no logout since,
    // also across a restart of the game) no screen opens: `success` hears
    // that player (login time, sub-account, sign, real-name state) on the
    // next turn of the main loop, and null is returned; a logout before
    // that turn makes it a login for nobody, which opens the screen then.
    //
    // `failed` hears the login view's failures (refused logins, "-8" of a
    // refused registration). The floating button is given the menu's logout
    // as `loggedOut` when there is one, else as `failed` ("注销", "-9").
    static std::shared_ptr<OVAlterLoginVC> loadAlterLoginVCResultSuccess(SuccessBlock success, FailedBlock failed,
                                                                         LoggedOutBlock loggedOut = {});

    // The storyboard's scene.
    static std::shared_ptr<OVAlterLoginVC> create();
    ~OVAlterLoginVC() override;

    // OVLoginViewDelegate.
    void ovLoginViewLoginSuccessLogintime(const Text& loginTime, const Text& userName, const Text& sign,
                                          const LoginResult& loginData) override;
    void ovLoginViewLoginFaildeMessage(const std::optional<std::string>& message,
                                       const std::optional<std::string>& code) override;

    // Fades the background to clear, then hides and releases the window.
    void goBackToPreviousWindow();
    // Shown, and neither reporting nor closing after its login.
    bool isOpen() const;

    // A touch on the background ends editing.
    void touchesBegan(platform::ui::Point screenPoint) override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    std::shared_ptr<OVLoginView> loginView() const { return loginView_.lock(); }
    std::shared_ptr<platform::ui::Window> keyWindow() const { return keyWindow_; }
    // The black backdrop under the panel whose alpha goes 0 → 0.5 on opening
    // and back to 0 on closing.
    std::shared_ptr<platform::ui::View> dimView() const { return dimView_.lock(); }
    const SuccessBlock& successBlock() const { return successBlock_; }
    void setSuccessBlock(SuccessBlock block) { successBlock_ = std::move(block); }
    const FailedBlock& failedBlock() const { return failedBlock_; }
    void setFailedBlock(FailedBlock block) { failedBlock_ = std::move(block); }
    const LoggedOutBlock& loggedOutBlock() const { return loggedOutBlock_; }

    // What shows the speed overlay's button when "pay/getjiasu" allows it.
    // The application installs the overlay's acc_showTouch (app/); without
    // one the allowance is only logged. Tests install a recorder.
    static void setSpeedOverlayShower(std::function<void()> show);
    // Whether a "pay/getjiasu" reply allows the overlay: "b" 1 as integer.
    static bool speedOverlayAllowed(const std::optional<platform::Value>& reply);

    // The logo's address: "<web host>/appview/kefu/sdk_logo?ag=<channel id>&time=<now>".
    static std::string logoURL();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    static void answerWithThePlayer(SuccessBlock success, FailedBlock failed, LoggedOutBlock loggedOut);
    void askForSpeedOverlay();
    void applyLoginStyle();
    // What the floating button calls for the menu's logout.
    FailedBlock menuLogoutBlock() const;

    std::weak_ptr<OVLoginView> loginView_;
    std::weak_ptr<platform::ui::View> dimView_;
    // The window that was key before ours: key again once ours goes, as the
    // device hands the key status back when a key window is hidden.
    std::weak_ptr<platform::ui::Window> previousKeyWindow_;
    bool closing_ = false;
    // Its login was reported: the screen answers nothing more.
    bool reported_ = false;
    std::shared_ptr<platform::ui::Window> keyWindow_;
    SuccessBlock successBlock_;
    FailedBlock failedBlock_;
    LoggedOutBlock loggedOutBlock_;
};

} // namespace sdk::gamebox
