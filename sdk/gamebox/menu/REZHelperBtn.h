#pragma once
// The floating button: one 60 x 60 button per process in a small window of
// its own (twice the alert level), registered in REZWindowManager under the
// button's md5Key. Dragged, it moves its window at 600 points per second;
// dropped within 50 points of an edge, it docks there half off the screen
// (tucked, status 0), else it stays out (status 1). A tap on a tucked button
// brings it 50 points out; a tap on a button that is out opens the floating
// menu (OVSuspendVC). It carries the login screen's failure callback, the
// current login's reply and the play-time countdown (PlayTimeLimit.h), all
// of the account session the game plays (`session`): the menu opens, and
// its logout acts, only while that session is open.
//
// Geometry reads the window's model centre (where the last move sends it),
// not the centre shown mid-animation; distances are single precision.
//
// Ownership: shared() keeps the button for the life of the process; the
// registry holds its window. Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/account/LoginFloatingButton.h"
#include "sdk/gamebox/net/ReplyModels.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class Window;
} // namespace platform::ui

namespace sdk::gamebox {

class PlayTimeLimit;

// The root controller of the button's window: a view the size of the screen,
// status bar kept.
class REZSuspensionViewController : public platform::ui::ViewController {
protected:
    void loadView() override;
};

class REZHelperBtn : public platform::ui::Button {
public:
    using FailedBlock = std::function<void(const std::string& message, const std::string& code)>;

    // The one button, made on first use (frame (W - 30, 100, 60, 60), icon
    // requested, tucked).
    static std::shared_ptr<REZHelperBtn> shared();
    // Tests: forgets the shared button (its window stays wherever it is).
    static void resetShared();

    // Builds the window at the button's frame and registers it.
    void create();
    static void show();
    static void hide();
    static void distory();
    // Whether the window registry holds any window at all.
    static bool isCreate();

    int status() const { return status_; }
    void setStatus(int status);
    int btnAnimations() const { return btnAnimations_; }
    int screenFlag() const { return screenFlag_; }
    bool isMoving() const { return isMoving_; }
    int touchCount() const { return touchCount_; }

    void setFailedBlock(FailedBlock block) { failedBlock_ = std::move(block); }
    const FailedBlock& failedBlock() const { return failedBlock_; }
    void setLoginData(LoginResult data) { loginData_ = std::move(data); }
    const LoginResult& loginData() const { return loginData_; }
    // The played account session the callback and the reply belong to.
    AccountSession::Id session() const { return session_; }
    void setSession(AccountSession::Id session) { session_ = session; }
    // The menu's logout: while its session is open, the logout steps, then
    // the failure callback (taken once) with ("注销", "-9"); else nothing.
    void logOutFromMenu();

    // The play-time countdown of the current login (PlayTimeLimit.h).
    void startTimer();
    std::shared_ptr<PlayTimeLimit> timer() const { return timer_; }
    void setTimer(std::shared_ptr<PlayTimeLimit> timer) { timer_ = std::move(timer); }

    // "<REZHelperBtn: 0x...; frame = (x y; w h)>", as it is now.
    std::string description() const;
    // Upper-case MD5 of the description at the first call, kept for life.
    const std::string& md5Key();

    // The window's centre as last set (the end of a running move).
    platform::ui::Point modelCenter() const { return center_; }
    std::shared_ptr<platform::ui::Window> window() const;

    // Steps, public for the menu and the tests.
    void recordScreenStatus();
    void moveWhenTouchToChangesStatus();
    void starMoveToCenter(platform::ui::Point target);
    int checkingDirection() const;
    void startAnimation(int direction);
    void endDo();
    void doShowHelperVC();
    // The menu last opened (null before).
    std::shared_ptr<platform::ui::ViewController> menu() const { return menu_.lock(); }

    void handlePress(PressPhase phase, platform::ui::Point point) override;

    explicit REZHelperBtn(platform::ui::Rect frame);

    // The bundle image used when the icon cannot be loaded.
    static constexpr const char* kStopIcon = "OV_HelpBtn_StopIcon.png";
    static constexpr double kMoveSpeed = 600;

private:
    void init();
    void loadIcon();
    void touchesMoved(platform::ui::Point screenPoint);
    void moveWindowTo(platform::ui::Point center, double duration);

    int status_ = 0;
    int btnAnimations_ = 4;
    int screenFlag_ = 0;
    bool isMoving_ = false;
    int touchCount_ = 0;
    FailedBlock failedBlock_;
    LoginResult loginData_;
    AccountSession::Id session_ = 0;
    std::shared_ptr<PlayTimeLimit> timer_;
    std::string md5Key_;
    platform::ui::Point center_;
    std::weak_ptr<platform::ui::Window> window_;
    std::weak_ptr<platform::ui::ViewController> menu_;
};

// The logout steps, whoever asks (the menu, the facade's LoginOut): hide
// the button, cancel and clear its countdown, send "login/logout" and set
// loginStyle to 2, so the next login screen does not log the same account in
// again at once.
void logOutOfGameBox();

// The shared button as the login road asks for it (LoginFloatingButton.h):
// the steps the login screen and the facade's logout took on it.
std::shared_ptr<LoginFloatingButton> loginFloatingButton();

} // namespace sdk::gamebox
