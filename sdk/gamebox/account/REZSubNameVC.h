#pragma once
// The sub-account screen, presented full screen by the login follow-up: the
// main account's name, its sub-accounts (one REZSubNameCell each), an add
// button (hidden once the account holds 10 or more), logout and two links
// into the game-box app. Choosing a row dismisses the screen and then hands
// the row's model to the delegate; logout dismisses it and then tells the
// delegate. Laid out in code and registered as the storyboard "OVUserShow"
// scene "REZSubNameVC"; the cell is the nib "REZSubNameCell".
//
// The list comes from "login/iosxiaohao" (OVLoginAPI); an addition posts
// "login/iosaddxiaohao" through REZNetTool and its reply replaces the list.
// Entries without a non-empty text user name are left out (a login as
// nobody); a refusal without a message shows no toast.
//
// The screen belongs to the account session of the login it follows: it
// shows that session's account, its requests name it, and once the
// session has ended nothing is sent and no reply acts.
//
// The screen has one outcome: after a choice or a logout further taps change
// nothing. The add button stays disabled while its addition waits for the
// reply, and a list reply older than an addition's is dropped.
//
// Ownership: the delegate is held weakly; request callbacks hold the screen
// weakly; the HUD is owned while an addition runs.
// Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "sdk/gamebox/net/REZSubNameModel.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdk::gamebox {

// One row: the sub-account's nickname.
class REZSubNameCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNibName = "REZSubNameCell";
    // A cell from the nib (null when it cannot be loaded).
    static std::shared_ptr<REZSubNameCell> loadFromNib();
    explicit REZSubNameCell(std::string reuseIdentifier = kNibName) : TableViewCell(std::move(reuseIdentifier)) {}
    const REZSubNameModel& model() const { return model_; }
    void setModel(const REZSubNameModel& model);
    std::shared_ptr<platform::ui::Label> nickNameL() const { return nickNameL_.lock(); }

private:
    friend struct REZSubNameCellNib;
    REZSubNameModel model_;
    std::weak_ptr<platform::ui::Label> nickNameL_;
};

// The screen's reports; both optional: a delegate that takes one answers
// true to its respondsTo question.
class REZSubNameVCDelegate {
public:
    virtual ~REZSubNameVCDelegate() = default;
    virtual bool respondsToDidSelected() const { return false; }
    virtual void didSelectedREZSubNameVCTableViewWithResponse(const REZSubNameModel&) {}
    virtual bool respondsToLoginOut() const { return false; }
    virtual void REZSubNameVCLoginOut() {}
};

class REZSubNameVC : public OVBaseVC,
                     public platform::ui::TableViewDataSource,
                     public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kBoard = "OVUserShow";
    static constexpr const char* kIdentifier = "REZSubNameVC";
    static constexpr size_t kMostSubAccounts = 10;
    static constexpr double kRowHeight = 50;
    static constexpr size_t kMostNicknameUnits = 8;

    // The storyboard's scene.
    static std::shared_ptr<REZSubNameVC> create();
    // An addition's reply: the account's whole new list on "code" equal to
    // "1" (a number by its text), else none (refused; its "msg" a text).
    static std::optional<std::vector<REZSubNameModel>> addedList(const std::optional<platform::Value>& reply);

    std::shared_ptr<REZSubNameVCDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<REZSubNameVCDelegate>& delegate) { delegate_ = delegate; }
    const std::vector<REZSubNameModel>& dataSource() const { return dataSource_; }
    void setDataSource(std::vector<REZSubNameModel> models);
    AccountSession::Id session() const { return session_; }
    void setSession(AccountSession::Id session) { session_ = session; }

    // Actions of the screen's buttons.
    void addSubName();
    void loginOut();
    void goToBoxActivity();
    void goToFanli();
    // The add request for a checked nickname.
    void addSubNameWithNickName(const std::string& nickName);
    // The add alert's "确认" with the field's text: 1 to 8 UTF-16 units are
    // sent, anything else shows "请输入有效字符".
    void confirmNickName(const std::string& text);

    bool shouldAutorotate() const override { return false; }

    // Table.
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    // The interface elements.
    std::shared_ptr<platform::ui::Label> nameL() const { return nameL_.lock(); }
    std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::ui::Button> addBtn() const { return addBtn_.lock(); }
    std::shared_ptr<platform::ui::View> viewTop() const { return viewTop_.lock(); }
    std::shared_ptr<platform::ui::View> viewMid() const { return viewMid_.lock(); }
    std::shared_ptr<platform::ui::ProgressHUD> hud() const { return hud_; }
    double midLeft() const { return midLeft_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::weak_ptr<REZSubNameVC> weakSelf() {
        return std::static_pointer_cast<REZSubNameVC>(shared_from_this());
    }
    void listReceived(std::vector<REZSubNameModel> models);
    void addReplied(const std::optional<platform::Value>& object);
    void addEnded();
    // The screen's one outcome: false (with a log line) after a choice or a logout.
    bool takeOutcome(const char* what);
    void dropHud();
    void openBoxPage(const char* key);
    void layout();

    std::weak_ptr<REZSubNameVCDelegate> delegate_;
    std::vector<REZSubNameModel> dataSource_;
    AccountSession::Id session_ = 0;
    std::weak_ptr<platform::ui::Label> nameL_;
    std::weak_ptr<platform::ui::TableView> tableView_;
    std::weak_ptr<platform::ui::Button> addBtn_;
    std::weak_ptr<platform::ui::View> viewTop_, viewMid_;
    std::shared_ptr<platform::ui::ProgressHUD> hud_;
    double midLeft_ = 10;
    bool outcome_ = false;   // a row was chosen or the player logged out
    bool adding_ = false;    // an addition waits for its reply
    uint64_t additions_ = 0; // additions sent: a list asked before one is older
};

} // namespace sdk::gamebox
