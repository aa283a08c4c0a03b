#pragma once
// The messages page ("OVSuHomeMsgVC" on the "OVSuspendVC" board, laid out
// in code: a 44-point title bar "消息" with the back control over the list):
// "News/lists" ten at a time ("gid", "num" "10", "pagecode" as a number) on
// the menu's paged scheme (OVListPage.h). The first page is asked directly,
// the header staying idle. The home page opens it as a sub-page of the menu
// (OVSubPage.h): it slides in when it appears and its back control slides
// it out; a row opens its address in the menu web page titled "消息详情".
//
// Ownership: the menu container holds it as a child while it is shown.
// Threads: main thread only.

#include "platform/ui/Button.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/menu/OVSuHomeCells.h"
#include "sdk/gamebox/menu/OVSubPage.h"

namespace sdk::gamebox {

class OVSuHomeMsgVC : public OVListPage<OVSuHomeMsgModel> {
public:
    static constexpr const char* kIdentifier = "OVSuHomeMsgVC";
    static constexpr const char* kNum = "10";

    void setRemoveBlock(subpage::RemoveBlock block) { removeBlock_ = std::move(block); }
    // The back control.
    void goBack();
    void loadWebVcWithUrl(const std::string& url, const std::string& name);
    void viewDidAppear(bool animated) override;

    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return OVSuHomeMsgCell::kHeight; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    std::shared_ptr<platform::ui::Button> backButton() const { return back_.lock(); }

protected:
    void loadView() override;
    void viewDidLoad() override;
    std::string listPath() const override;
    void addListParameters(platform::Value& form) const override;

private:
    void initTableView();
    subpage::RemoveBlock removeBlock_;
    std::weak_ptr<platform::ui::TableView> sceneTable_;
    std::weak_ptr<platform::ui::Button> back_;
};

} // namespace sdk::gamebox
