#pragma once
// The floating menu's home page ("OVSuHomeVC" on the "OVSuspendVC" board,
// laid out in code): the player's name, avatar and balances, the real-name
// button, the current activity, the rebate text (at most 47 points high
// until expanded), the three newest messages, links into the game-box app,
// the platform's pages inside the menu (user centre, activity, a message,
// all messages) and the account switch.
//
// "Home/index" ("username", "gid") fills the page when its "a" reads 1 as
// an integer, and only then "News/lists" ("gid", "num" "3") fills the
// message rows. The rebate text is measured at width 270 in the 13-point
// system font (the label-height extension; tests install a fixed measurer)
// and kept as a float. The real-name button is enabled unless `isRz` reads
// true by Foundation's boolValue rule; it opens the real-name form (no login
// reply) over the top window; "OV_RZ_NOTIFI" marks the player verified for
// the page's life. The page is the account session's the game plays when it
// loads: its requests and its form name that session's account, and the
// form's cover leaves the window when the session ends.
//
// Ownership: the menu container holds the page; the page owns its views,
// the form and its cover; request callbacks hold it weakly.
// Threads: main thread only.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/account/REZRealNameView.h"
#include "sdk/gamebox/menu/OVSuHomeCells.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVSuHomeVC : public platform::ui::ViewController,
                   public platform::ui::TableViewDataSource,
                   public platform::ui::TableViewDelegate,
                   public REZRealNameDelegate {
public:
    static constexpr const char* kIdentifier = "OVSuHomeVC";
    static constexpr const char* kRzNotification = "OV_RZ_NOTIFI";
    static constexpr const char* kUserIcon = "OV_Helper_UserIcon.png";
    static constexpr double kFanliWidth = 270, kFanliFont = 13, kFanliMax = 47;
    static constexpr double kMidViewH = 160, kContentH = 597;

    // The rebate text's height (the label-height extension by default).
    using HeightMeasurer = std::function<double(const std::string& text)>;
    static void setHeightMeasurer(HeightMeasurer measurer);

    OVSuHomeVC();
    ~OVSuHomeVC() override;

    void setLoginOutBlock(std::function<void()> block) { loginOutBlock_ = std::move(block); }

    // The controls' actions.
    void doRzBtnClick();
    void goToGoldStore();
    void goToFanli();
    void getGoldCoin();
    void goToUserVC();
    void goToActivityVC();
    void doMore();
    void changeUser();
    void checkFanli(platform::ui::Button& button);

    void loadData();
    void loadMsgData();
    // Fills the page from the "c" object of "Home/index".
    void initUIWithData(const platform::Value& c);
    // What a "News/lists" reply does with its "lists"; also how fixture data is shown.
    void takeMessages(const platform::Value& lists);
    // Opens "zorbBox://<key>" when the app is installed, else its download page.
    static void goToBoxWithKey(const std::string& key);
    // The menu web page / the messages page inside the menu.
    void loadWebVcWithUrl(const std::string& url, const std::string& name);
    void loadMsgVC();

    // The real-name form's report.
    bool respondsToREZRealNameView() const override { return true; }
    void REZRealNameView(class REZRealNameView& form, const std::optional<LoginResult>& response) override;
    void RzUpdated();

    // Table source and delegate.
    int numberOfRows(platform::ui::TableView&, int) override { return int(msgData_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

    float realHeight() const { return realHeight_; }
    double fanH() const { return fanH_; }
    double midViewH() const { return midViewH_; }
    const platform::Value& data() const { return data_; }
    const std::vector<std::shared_ptr<OVSuHomeMsgModel>>& msgData() const { return msgData_; }
    std::shared_ptr<platform::ui::TableView> tableView();
    std::shared_ptr<platform::ui::ScrollView> scrollView() const { return scrollView_; }
    std::shared_ptr<platform::ui::View> bottomView() const { return bottomView_; }
    std::shared_ptr<platform::ui::Label> nameL() const { return nameL_; }
    std::shared_ptr<platform::ui::Label> ptbL() const { return ptbL_; }
    std::shared_ptr<platform::ui::Label> djqL() const { return djqL_; }
    std::shared_ptr<platform::ui::Label> activityL() const { return activityL_; }
    std::shared_ptr<platform::ui::Label> fanliL() const { return fanliL_; }
    std::shared_ptr<platform::ui::Button> userBtn() const { return userBtn_; }
    std::shared_ptr<platform::ui::Button> rzBtn() const { return rzBtn_; }
    std::shared_ptr<platform::ui::Button> checkBtn() const { return checkBtn_; }
    std::shared_ptr<platform::ui::Button> moreBtn() const { return moreBtn_; }
    std::shared_ptr<platform::ui::View> coverView() const { return coverView_; }
    std::shared_ptr<class REZRealNameView> rzView() const { return rzView_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<platform::ui::Button> addButton(const std::shared_ptr<platform::ui::View>& parent,
                                                    platform::ui::Rect frame, const std::string& name,
                                                    const std::string& title,
                                                    std::function<void(OVSuHomeVC&, platform::ui::Button&)> action);
    // Sets the heights: the rebate label, the middle area, the content.
    void setHeights(double fanH, double midViewH, double contentH);

    std::function<void()> loginOutBlock_;
    float realHeight_ = 0;
    double fanH_ = kFanliMax, midViewH_ = kMidViewH;
    platform::Value data_;
    std::vector<std::shared_ptr<OVSuHomeMsgModel>> msgData_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<platform::ui::View> midView_, bottomView_, coverView_;
    std::shared_ptr<platform::ui::Label> nameL_, ptbL_, djqL_, activityL_, fanliL_;
    std::shared_ptr<platform::ui::Button> userBtn_, rzBtn_, checkBtn_, moreBtn_, changeBtn_;
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<class REZRealNameView> rzView_;
    platform::NotificationCenter::ObserverToken rzObserver_ = 0;
    AccountSession::Id session_ = 0;
    AccountSession::Token sessionEnd_ = 0;
};

} // namespace sdk::gamebox
