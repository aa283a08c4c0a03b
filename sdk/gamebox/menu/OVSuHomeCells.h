#pragma once
// The menu's message rows: `OVSuHomeMsgModel` (one message of "News/lists":
// tag, post_title, url, time and pic, each the reply key's value as text),
// `OVSuHomeCell` (the home page's 40-point row: the tag and the title) and
// `OVSuHomeMsgCell` (the messages page's row: the tag over the title's
// eleven leading spaces, an optional 70-point picture, the time). The tag is
// red for "活动", blue for any other kind. Both cells are laid out in code
// and registered as interface files under their class names.
//
// Ownership: the table holds the cells; a cell holds its model.
// Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

struct OVSuHomeMsgModel {
    std::string tag, post_title, url, time, pic;
    static std::shared_ptr<OVSuHomeMsgModel> fromDictionary(const platform::Value& entry);
};

// RGB (239, 86, 81) for "活动", else RGB (90, 185, 253); both opaque.
platform::ui::Color messageTagColor(const std::string& tag);

class OVSuHomeCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVSuHomeCell";
    static constexpr double kHeight = 40;
    static std::shared_ptr<OVSuHomeCell> create();
    OVSuHomeCell() : TableViewCell(kNib) {}
    void awakeFromNib();

    void setModel(std::shared_ptr<OVSuHomeMsgModel> model);
    std::shared_ptr<OVSuHomeMsgModel> model() const { return model_; }
    std::shared_ptr<platform::ui::Label> tagL() const { return tagL_; }
    std::shared_ptr<platform::ui::Label> contentL() const { return contentL_; }

private:
    std::shared_ptr<OVSuHomeMsgModel> model_;
    std::shared_ptr<platform::ui::Label> tagL_, contentL_;
};

class OVSuHomeMsgCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVSuHomeMsgCell";
    static constexpr double kHeight = 90;
    static constexpr double kPictureWidth = 70;
    static std::shared_ptr<OVSuHomeMsgCell> create();
    OVSuHomeMsgCell() : TableViewCell(kNib) {}
    void awakeFromNib();

    void setModel(std::shared_ptr<OVSuHomeMsgModel> model);
    std::shared_ptr<OVSuHomeMsgModel> model() const { return model_; }
    // The picture's width constraint: 70 with a picture, else 0.
    double imageW() const { return imageW_; }
    std::shared_ptr<platform::ui::Label> tagL() const { return tagL_; }
    std::shared_ptr<platform::ui::ImageView> iconView() const { return iconView_; }
    std::shared_ptr<platform::ui::Label> contentL() const { return contentL_; }
    std::shared_ptr<platform::ui::Label> timeL() const { return timeL_; }

private:
    // The picture at the right edge, the texts beside it.
    void applyImageWidth();

    std::shared_ptr<OVSuHomeMsgModel> model_;
    double imageW_ = 0;
    std::shared_ptr<platform::ui::Label> tagL_, contentL_, timeL_;
    std::shared_ptr<platform::ui::ImageView> iconView_;
};

} // namespace sdk::gamebox
