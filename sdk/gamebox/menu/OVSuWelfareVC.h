#pragma once
// The welfare page of the floating menu ("OVSuWelfareVC" on the
// "OVSuspendVC" board): a pager without tabs holding one OVWelfareBaseVC,
// the gift list paging through "Card/lists" with "username". A tap on a
// pack's claim button sends "Card/receive" (the encoded transport) with
// "username" and "cardid"; the reply's "b" is shown as a toast whatever it
// says, and "a" 1 reloads page 1, which brings the pack back with its code.
// A failed claim shows nothing. The button stays enabled while a claim is
// under way (the platform decides what a second claim gets). Copying a code
// puts it on the pasteboard at once and 0.1 s later shows the alert
// "礼包码已复制" with the tapped pack's instructions and the action "知道了"
// (orange on system 8.3 and later: the version read in single precision).
//
// Ownership: the menu container owns the pager, the pager its list; the
// cells' callbacks and the replies hold the list weakly. Threads: main
// thread only.

#include "platform/ui/Button.h"
#include "sdk/gamebox/menu/OVGiftCells.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/menu/OVListPager.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

class OVWelfareBaseVC : public OVListPage<OVSuGiftModel> {
public:
    // Claims the pack (the button is not used).
    void getGiftCodeWithBtn(const std::shared_ptr<platform::ui::Button>& button,
                            const std::shared_ptr<OVSuGiftModel>& model);
    // What the copy button of a claimed pack does.
    void copyCode(const std::string& code, const std::shared_ptr<OVSuGiftModel>& model);

    // Whether the system version asks for the coloured alert action
    // (single precision widened, so 8.3 counts).
    static bool colorsAlertAction(float systemVersion);

    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    std::string listPath() const override { return "Card/lists"; }
    void addListParameters(platform::Value& form) const override { addUserName(form); }
};

class OVSuWelfareVC : public OVListPagerVC {
public:
    static constexpr const char* kIdentifier = "OVSuWelfareVC";
    std::shared_ptr<OVWelfareBaseVC> list() const;

protected:
    void addChildVCs() override;
    void layoutScene(const std::shared_ptr<platform::ui::View>& root) override;
};

} // namespace sdk::gamebox
