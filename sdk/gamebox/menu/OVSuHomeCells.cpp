/*
 * Provides two row layouts for the same message model: a single-line one and a taller one with
 * time and an optional picture. Both register a factory by nib name at program start, build their
 * views once in awakeFromNib and are refilled by setModel. They share the tag label's style and
 * its colour rule. In the taller cell, setModel first decides the picture's width, and
 * applyImageWidth then divides the row between text and picture.
 */
#include "sdk/gamebox/menu/OVSuHomeCells.h"

#include "platform/ui/Storyboard.h"
#include "platform/ui/WebImageLoader.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// The comma expression runs both registrations while the constant is initialised and ends in true.
const bool registered =
    (Nib::registerNib(OVSuHomeCell::kNib, [] { return std::vector<std::shared_ptr<View>>{OVSuHomeCell::create()}; }),
     Nib::registerNib(OVSuHomeMsgCell::kNib,
                      [] { return std::vector<std::shared_ptr<View>>{OVSuHomeMsgCell::create()}; }),
     true);

constexpr Color rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

// Sets what the tags of both cells have in common. The background is left to setModel, as it
// depends on the tag's text, and clipping makes the rounded corners cut that background. The
// caller adds the label to its cell.
std::shared_ptr<Label> tagLabel(const std::string& name, Rect frame) {
    auto l = Label::create(frame);
    l->setName(name);
    l->setFontSize(11);
    l->setTextColor(Color::white());
    l->setTextAlignment(TextAlignment::Center);
    l->setCornerRadius(3);
    l->setClipsToBounds(true);
    return l;
}

} // namespace

std::shared_ptr<OVSuHomeMsgModel> OVSuHomeMsgModel::fromDictionary(const Value& entry) {
    auto m = std::make_shared<OVSuHomeMsgModel>();
    m->tag = listText(entry, "tag");
    m->post_title = listText(entry, "post_title");
    m->url = listText(entry, "url");
    m->time = listText(entry, "time");
    m->pic = listText(entry, "pic");
    return m;
}

// The text must match exactly: any other tag, the empty one included, gets the blue.
Color messageTagColor(const std::string& tag) { return tag == "活动" ? rgb(239, 86, 81) : rgb(90, 185, 253); }

std::shared_ptr<OVSuHomeCell> OVSuHomeCell::create() {
    (void)registered;
    auto cell = std::make_shared<OVSuHomeCell>();
    cell->awakeFromNib();
    return cell;
}

void OVSuHomeCell::awakeFromNib() {
    setFrame({0, 0, 300, kHeight});
    setBackgroundColor(Color::white());
    tagL_ = tagLabel("OVSuHomeCell.tagL", {15, 11, 36, 18});
    addSubview(tagL_);
    contentL_ = Label::create({60, 10, 225, 20});
    contentL_->setName("OVSuHomeCell.contentL");
    contentL_->setFontSize(13);
    contentL_->setTextColor(rgb(51, 51, 51));
    addSubview(contentL_);
}

// A null model is stored, but the labels keep what they showed before. The code reads model_ from
// here on because the parameter has been moved from.
void OVSuHomeCell::setModel(std::shared_ptr<OVSuHomeMsgModel> model) {
    model_ = std::move(model);
    if (!model_) return;
    tagL_->setText(model_->tag);
    tagL_->setBackgroundColor(messageTagColor(model_->tag));
    contentL_->setText(model_->post_title);
}

std::shared_ptr<OVSuHomeMsgCell> OVSuHomeMsgCell::create() {
    (void)registered;
    auto cell = std::make_shared<OVSuHomeMsgCell>();
    cell->awakeFromNib();
    return cell;
}

void OVSuHomeMsgCell::awakeFromNib() {
    setFrame({0, 0, 300, kHeight});
    setBackgroundColor(Color::white());
    // The title starts with eleven spaces: the tag sits over them.
    contentL_ = Label::create({15, 10, 270, 40});
    contentL_->setName("OVSuHomeMsgCell.contentL");
    contentL_->setFontSize(14);
    contentL_->setNumberOfLines(2);
    contentL_->setTextColor(rgb(51, 51, 51));
    addSubview(contentL_);
    // Added after the title so that it is drawn over the title's leading spaces.
    tagL_ = tagLabel("OVSuHomeMsgCell.tagL", {15, 12, 32, 17});
    addSubview(tagL_);
    timeL_ = Label::create({15, 62, 270, 16});
    timeL_->setName("OVSuHomeMsgCell.timeL");
    timeL_->setFontSize(11);
    timeL_->setTextColor(rgb(150, 150, 150));
    addSubview(timeL_);
    // Starts hidden and without width. applyImageWidth places it once a model is set.
    iconView_ = ImageView::create({215, 10, 0, 70});
    iconView_->setName("OVSuHomeMsgCell.iconView");
    iconView_->setBackgroundColor(rgb(238, 238, 238));
    iconView_->setClipsToBounds(true);
    iconView_->setHidden(true);
    addSubview(iconView_);
    auto rule = View::create({15, kHeight - 0.5, 285, 0.5});
    rule->setBackgroundColor(rgb(230, 230, 230));
    addSubview(rule);
}

// Keeps the picture's right edge at 285 and 10 points between it and the text. With imageW_ 90 the
// picture starts at 195 and the text is 170 wide, ending at 185. With 0 there is no gap and the
// text takes the full 270.
void OVSuHomeMsgCell::applyImageWidth() {
    double gap = imageW_ > 0 ? 10 : 0;
    iconView_->setFrame({285 - imageW_, 10, imageW_, 70});
    double textWidth = 270 - imageW_ - gap;
    UIViewExtension::setWidth(*contentL_, textWidth);
    UIViewExtension::setWidth(*timeL_, textWidth);
}

void OVSuHomeMsgCell::setModel(std::shared_ptr<OVSuHomeMsgModel> model) {
    model_ = std::move(model);
    if (!model_) return;
    tagL_->setText(model_->tag);
    tagL_->setBackgroundColor(messageTagColor(model_->tag));
    // Both branches set the width and the hidden state, since a reused cell may come from a row of
    // the other kind.
    if (!model_->pic.empty()) {
        imageW_ = kPictureWidth;
        iconView_->setHidden(false);
        WebImageLoader::setImage(iconView_, model_->pic);
    } else {
        imageW_ = 0;
        iconView_->setHidden(true);
    }
    // Must follow the branches above, because it reads the imageW_ they set.
    applyImageWidth();
    contentL_->setText("           " + model_->post_title);
    timeL_->setText(model_->time);
}

} // namespace sdk::gamebox
