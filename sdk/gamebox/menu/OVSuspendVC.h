#pragma once
// The floating menu: a panel over the game with a page area (`tempView`)
// above a tab bar (`bottomView`) of five tabs (tags 10 to 14: home, server
// openings, welfare, trade, customer service), a close control back to the
// game, and red dots on the home and welfare tabs from "Home/number". The
// panel (tag 1000, the content area pages slide into) is laid out from four
// numbers (top, left, width, tab-bar height) by orientation and bottom inset.
// Registered as "OVSuspendVC" / "OVSuspendVC"; the pages come from the same
// board under their identifiers (MenuPages.h).
//
// The menu belongs to the account session the game plays when it opens
// (`setSession`): its counts name that session's account, and it closes at
// once when the session ends, its pages with it.
//
// Ownership: the presenting controller holds it; it holds its pages.
// Threads: main thread only.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace sdk::gamebox {

class OVSuspendVC : public platform::ui::ViewController {
public:
    static constexpr const char* kBoard = "OVSuspendVC";
    static constexpr const char* kIdentifier = "OVSuspendVC";
    static constexpr int kContentTag = 1000;
    static constexpr int kFirstTabTag = 10;

    OVSuspendVC();
    ~OVSuspendVC() override;

    void setLoginOutBlock(std::function<void()> block) { loginOutBlock_ = std::move(block); }
    const std::function<void()>& loginOutBlock() const { return loginOutBlock_; }
    // The session it belongs to; the menu closes when it ends.
    void setSession(AccountSession::Id session);
    AccountSession::Id session() const { return session_; }

    void btnClick(const std::shared_ptr<platform::ui::Button>& tab);
    // Closes the menu: the floating button shows again.
    void goBackGameVC();
    void showRedCount();
    void setScreenFlag(int flag);
    void viewWillTransitionToSize(platform::ui::Size size);
    bool shouldAutorotate() const override { return false; }

    bool isX() const { return isX_; }
    int screenFlag() const { return screenFlag_; }
    // The layout numbers now: top, left, width, tab-bar height.
    double top() const { return top_; }
    double left() const { return left_; }
    double width() const { return width_; }
    double bottomH() const { return bottomH_; }

    std::shared_ptr<platform::ui::View> tempView() const { return tempView_; }
    std::shared_ptr<platform::ui::View> bottomView() const { return bottomView_; }
    std::shared_ptr<platform::ui::Button> tab(int index) const;
    std::shared_ptr<platform::ui::Button> chooseBtn() const { return chooseBtn_; }
    std::shared_ptr<platform::ui::ImageView> homeRed() const { return homeRed_; }
    std::shared_ptr<platform::ui::ImageView> welfareRed() const { return welfareRed_; }
    std::shared_ptr<platform::ui::View> addView() const { return addView_; }
    std::shared_ptr<platform::ui::Button> closeButton() const { return close_; }
    int64_t suHomeCount() const { return suHomeCount_; }
    int64_t suGiftCount() const { return suGiftCount_; }
    int64_t suCouponCount() const { return suCouponCount_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void recordScreenStatus();
    void addChildVcs();
    void layoutPanel();
    void hiddenHelperVC();

    bool isX_ = false;
    int screenFlag_ = 0;
    double top_ = 0, left_ = 0, width_ = 300, bottomH_ = 49;
    std::function<void()> loginOutBlock_;
    std::shared_ptr<platform::ui::View> panel_, tempView_, bottomView_;
    std::shared_ptr<platform::ui::Button> homeBtn_, chooseBtn_, close_;
    std::shared_ptr<platform::ui::ImageView> homeRed_, welfareRed_;
    std::shared_ptr<platform::ui::View> addView_;
    int64_t suHomeCount_ = 0, suGiftCount_ = 0, suCouponCount_ = 0;
    platform::NotificationCenter::ObserverToken rotation_ = 0;
    AccountSession::Id session_ = 0;
    AccountSession::Token sessionEnd_ = 0;
};

} // namespace sdk::gamebox
