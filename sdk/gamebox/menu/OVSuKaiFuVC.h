#pragma once
// The server-opening page of the floating menu ("OVSuKaiFuVC" on the
// "OVSuspendVC" board): a tabbed pager with the tabs "已开服" (servers
// already open, "is_display" "1") and "即将开服" (about to open, "0"), each
// an OVKaifuBaseVC paging through "Server/lists". A refresh whose reply
// says "auto" (true) shows the red notice "—— 此游戏为动态开服 ——" over the
// list; false or absent hides it; a load-more never changes it. Rows
// alternate white and light grey; a row is as tall as the server name laid
// out 100 points wide in 14 points, plus 20.
//
// Ownership: the menu container owns the pager, the pager its lists.
// Threads: main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/menu/OVListPager.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

struct OVSuKaifuModel {
    std::string servername, day, hour;
    double height = 0; // the row height, computed on first use
    static std::shared_ptr<OVSuKaifuModel> fromDictionary(const platform::Value& entry);
    // The row height: the name's height at width 100 in 14 points, plus 20.
    double rowHeight();
};

class OVKaifuCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVKaifuCell";
    static std::shared_ptr<OVKaifuCell> create();
    OVKaifuCell() : TableViewCell(kNib) {}
    void setModel(const std::shared_ptr<OVSuKaifuModel>& model);
    std::shared_ptr<OVSuKaifuModel> model() const { return model_; }
    std::shared_ptr<platform::ui::Label> dayL() const { return dayL_; }
    std::shared_ptr<platform::ui::Label> timeL() const { return timeL_; }
    std::shared_ptr<platform::ui::Label> serverL() const { return serverL_; }

private:
    void awakeFromNib();
    std::shared_ptr<OVSuKaifuModel> model_;
    std::shared_ptr<platform::ui::Label> dayL_, timeL_, serverL_;
};

class OVKaifuBaseVC : public OVListPage<OVSuKaifuModel> {
public:
    // "1": servers already open; "0": about to open. Set before the view loads.
    void setIs_display(std::string value) { is_display_ = std::move(value); }
    const std::string& is_display() const { return is_display_; }
    // The notice over the list, made on first use.
    std::shared_ptr<platform::ui::Label> showL();

    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath path) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    std::string listPath() const override;
    void addListParameters(platform::Value& form) const override;
    void willTakeReply(const platform::Value& reply, bool refresh) override;

private:
    std::string is_display_;
    std::shared_ptr<platform::ui::Label> showL_;
};

class OVSuKaiFuVC : public OVListPagerVC {
public:
    static constexpr const char* kIdentifier = "OVSuKaiFuVC";
    std::shared_ptr<platform::ui::View> tempView() const { return tempView_; }
    std::shared_ptr<platform::ui::View> bottomView() const { return bottomView_; }
    std::shared_ptr<OVKaifuBaseVC> list(size_t index) const;

protected:
    void addChildVCs() override;
    std::vector<std::string> tabTitles() const override { return {"已开服", "即将开服"}; }
    void layoutScene(const std::shared_ptr<platform::ui::View>& root) override;

private:
    std::shared_ptr<platform::ui::View> tempView_, bottomView_;
};

} // namespace sdk::gamebox
