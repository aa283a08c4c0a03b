#pragma once
// The trade list's rows: `OVSuTradeModel` (one listing, every field the
// reply key's value as text), `OVTradeCell` (a listing: picture, game,
// server, title, price, time and the Android / iOS marks) and
// `OVSuTradeHeadCell` (the head row whose button opens the box app's trade
// market). Both cells are laid out in code and registered as interface
// files under their class names. `openBoxAppPage` opens a page of the box
// app ("zorbBox://" + key) when the app is installed, else the box app's
// download page with the channel id.
//
// Ownership: the table holds the cells. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

struct OVSuTradeModel {
    std::string tradeId, prices, server, time, devicetype, gamename, title, pic1;
    static std::shared_ptr<OVSuTradeModel> fromDictionary(const platform::Value& entry);
};

// Opens "zorbBox://" + key when the system can, else the download page.
void openBoxAppPage(const std::string& key);

class OVTradeCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVTradeCell";
    static constexpr double kHeight = 125;
    static std::shared_ptr<OVTradeCell> create();
    OVTradeCell() : TableViewCell(kNib) {}
    void awakeFromNib();

    void setModel(const OVSuTradeModel& model);
    const OVSuTradeModel& model() const { return model_; }
    // Places the iOS mark: 10 points in for an iOS-only listing, else 30.
    void layoutSubviews();
    double iosIconLeft() const { return iosIconLeft_; }

    std::shared_ptr<platform::ui::ImageView> gameIcon() const { return gameIcon_; }
    std::shared_ptr<platform::ui::Label> timeL() const { return timeL_; }
    std::shared_ptr<platform::ui::Label> moneyL() const { return moneyL_; }
    std::shared_ptr<platform::ui::Label> nameL() const { return nameL_; }
    std::shared_ptr<platform::ui::Label> serverL() const { return serverL_; }
    std::shared_ptr<platform::ui::Label> titleL() const { return titleL_; }
    std::shared_ptr<platform::ui::Label> anIcon() const { return anIcon_; }
    std::shared_ptr<platform::ui::Label> iosIcon() const { return iosIcon_; }

private:
    OVSuTradeModel model_;
    std::shared_ptr<platform::ui::ImageView> gameIcon_;
    std::shared_ptr<platform::ui::Label> timeL_, moneyL_, nameL_, serverL_, titleL_, anIcon_, iosIcon_;
    double iosIconLeft_ = 30;
};

class OVSuTradeHeadCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVSuTradeHeadCell";
    static constexpr double kHeight = 82;
    static std::shared_ptr<OVSuTradeHeadCell> create();
    OVSuTradeHeadCell() : TableViewCell(kNib) {}
    void awakeFromNib();
    // Opens the box app's trade market.
    void btnClick();
    std::shared_ptr<platform::ui::Button> button() const { return button_; }

private:
    std::shared_ptr<platform::ui::Button> button_;
};

} // namespace sdk::gamebox
