/*
 * Turns one entry of the gift list into an OVSuGiftModel and draws it in one of two rows built in
 * code. Loading a registered nib name calls create(), which makes the cell first and its subviews
 * after; setModel then fills them and moves them to fit the description. The model's height
 * functions and setModel use the same offsets, so a spacing changed in one must change in the
 * other. A tap goes from the button to the cell's action and on to the block set on the cell.
 */
#include "sdk/gamebox/menu/OVGiftCells.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/menu/OVListPage.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// Both measures the description in excerptHeight and frames contentL. If the two widths differed,
// the text would wrap into a height other than the one the row was sized for.
constexpr double kExcerptWidth = 205;
constexpr double kBarWidth = 150;
constexpr Color kLightGrey{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};
constexpr Color kBarBack{0.92, 0.92, 0.92, 1};
constexpr Color kTextGrey{0.45, 0.45, 0.45, 1};

// The comma expression runs both registrations while this file's statics are initialised, then
// yields true. Each builder returns one cell that has its subviews but no model yet.
const bool registered =
    (Nib::registerNib(OVGetGiftCell::kNib, [] { return std::vector<std::shared_ptr<View>>{OVGetGiftCell::create()}; }),
     Nib::registerNib(OVCopyGiftCell::kNib,
                      [] { return std::vector<std::shared_ptr<View>>{OVCopyGiftCell::create()}; }),
     true);

std::shared_ptr<Label> addLabel(View& parent, Rect frame, const char* name, double size, Color color) {
    auto l = Label::create(frame);
    l->setName(name);
    l->setFontSize(size);
    l->setTextColor(color);
    parent.addSubview(l);
    return l;
}

// The radius of 14 is half the height of 28, which makes the ends round. The y of 26 holds only
// until setModel centres the button in the row.
std::shared_ptr<Button> addSideButton(View& parent, const char* name, const char* title) {
    auto b = Button::create({225, 26, 60, 28});
    b->setName(name);
    b->setTitle(title);
    b->setTitleColor(listAccentColor());
    b->setTitleColor(kLightGrey, ControlState::Disabled);
    b->setFontSize(13);
    b->setCornerRadius(14);
    b->setClipsToBounds(true);
    b->setBorderWidth(1);
    b->setBorderColor(listAccentColor());
    parent.addSubview(b);
    return b;
}

std::shared_ptr<View> addBottomLine(View& parent) {
    auto line = View::create({15, 0, 270, 0.5});
    line->setBackgroundColor(kBarBack);
    parent.addSubview(line);
    return line;
}

} // namespace

// Every field is kept as text, and a missing or null key gives an empty string, so the result is
// never null. An entry without a code therefore counts as unclaimed.
std::shared_ptr<OVSuGiftModel> OVSuGiftModel::fromDictionary(const Value& entry) {
    auto m = std::make_shared<OVSuGiftModel>();
    m->ID = listText(entry, "ID");
    m->name = listText(entry, "name");
    m->excerpt = listText(entry, "excerpt");
    m->getstatus = listText(entry, "getstatus");
    m->code = listText(entry, "code");
    m->card_num = listText(entry, "card_num");
    m->remain_num = listText(entry, "remain_num");
    m->part_num = listText(entry, "part_num");
    m->percentage = listText(entry, "percentage");
    m->instructions = listText(entry, "instructions");
    return m;
}

double OVSuGiftModel::excerptHeight() const {
    return UIViewLabelHeight::getLabelHeightByWidth(kExcerptWidth, excerpt, 12);
}

// Adds the row from top to bottom: 47.5 above the description, its height, a gap of 10, the bar of
// 2, a gap of 10, the counts of 14.5 and a margin of 15. A description 30 high gives 129. Zero can
// mark "not computed" because the fixed parts alone exceed it; an excerpt changed after the first
// call does not change the height.
double OVSuGiftModel::getCodeHeight() {
    if (getCodeH == 0) getCodeH = excerptHeight() + 47.5 + 10 + 2 + 10 + 14.5 + 15;
    return getCodeH;
}

// The description starts at 69.5 here, below the code, and 15 follow it: 30 high gives 114.5.
double OVSuGiftModel::copyHeight() {
    if (copyH == 0) copyH = excerptHeight() + 69.5 + 15;
    return copyH;
}

std::shared_ptr<OVGetGiftCell> OVGetGiftCell::create() {
    auto cell = std::make_shared<OVGetGiftCell>();
    cell->awakeFromNib();
    return cell;
}

void OVGetGiftCell::awakeFromNib() {
    (void)registered;
    setFrame({0, 0, 300, 120});
    typeL_ = addLabel(*this, {15, 15, 200, 20}, "OVGetGiftCell.typeL", 15, Color::black());
    typeL_->setWeight(FontWeight::Medium);
    contentL_ = addLabel(*this, {15, 47.5, kExcerptWidth, 0}, "OVGetGiftCell.contentL", 12, kTextGrey);
    contentL_->setNumberOfLines(0);
    barView_ = View::create({15, 57.5, kBarWidth, 2});
    barView_->setBackgroundColor(kBarBack);
    addSubview(barView_);
    lineView_ = View::create({15, 57.5, kBarWidth, 2});
    lineView_->setName("OVGetGiftCell.lineView");
    lineView_->setBackgroundColor(listAccentColor());
    addSubview(lineView_);
    countL_ = addLabel(*this, {15, 69.5, 100, 14.5}, "OVGetGiftCell.countL", 11, kTextGrey);
    residueL_ = addLabel(*this, {120, 69.5, 80, 14.5}, "OVGetGiftCell.residueL", 11, kTextGrey);
    getBtn_ = addSideButton(*this, "OVGetGiftCell.getBtn", "领取");
    // The cell owns the button and the button owns this callback, so a strong capture would keep
    // the cell alive for good. The weak pointer is usable only because create() already holds the
    // cell in a shared_ptr; in the constructor it would be empty.
    std::weak_ptr<View> weak = weak_from_this();
    getBtn_->setTouchUpInsideTarget([weak](Button& button) {
        auto self = std::static_pointer_cast<OVGetGiftCell>(weak.lock());
        if (self) self->btnClick(std::static_pointer_cast<Button>(button.shared_from_this()));
    });
    bottomLine_ = addBottomLine(*this);
}

void OVGetGiftCell::setModel(const std::shared_ptr<OVSuGiftModel>& model) {
    model_ = model;
    if (!model) return;
    // Claimed is tested before sold out, so a claimed pack with nothing left still reads "已领取".
    // Cells are reused, so each branch sets both the enabled state and the border; the normal
    // title is never overwritten and needs no reset.
    if (model->getstatus == "1") {
        getBtn_->setEnabled(false);
        getBtn_->setTitle("已领取", ControlState::Disabled);
        getBtn_->setBorderColor(kLightGrey);
    } else if (model->percentage == "0") {
        getBtn_->setEnabled(false);
        getBtn_->setTitle("已抢完", ControlState::Disabled);
        getBtn_->setBorderColor(kLightGrey);
    } else {
        getBtn_->setEnabled(true);
        getBtn_->setBorderColor(listAccentColor());
    }
    typeL_->setText(model->name);
    contentL_->setText(model->excerpt);
    // Out-of-range shares keep their width; a negative one draws nothing.
    double share = platform::doubleValueOfText(model->percentage);
    double L = model->excerptHeight();
    contentL_->setFrame({15, 47.5, kExcerptWidth, L});
    double barY = 47.5 + L + 10;
    barView_->setFrame({15, barY, kBarWidth, 2});
    // The filled part lies over the grey bar from the same left edge: a share of 40 gives 40 * 150
    // / 100 = 60 points.
    lineView_->setFrame({15, barY, share * kBarWidth / 100, 2});
    residueL_->setText("剩余:" + model->percentage + "%");
    countL_->setText("已有" + model->part_num + "人领取");
    countL_->setFrame({15, barY + 12, 100, 14.5});
    residueL_->setFrame({120, barY + 12, 80, 14.5});
    // The button and the bottom line follow the row's height: at 129 the button starts at 50.5 and
    // the line at 128.5.
    double height = model->getCodeHeight();
    getBtn_->setFrame({225, (height - 28) / 2, 60, 28});
    bottomLine_->setFrame({15, height - 0.5, 270, 0.5});
}

void OVGetGiftCell::btnClick(const std::shared_ptr<Button>& button) {
    if (getCodeBlock_) {
        // Calls a copy, so a callback that sets another block on this cell does not destroy the
        // function still running.
        auto block = getCodeBlock_;
        block(button);
    }
}

std::shared_ptr<OVCopyGiftCell> OVCopyGiftCell::create() {
    auto cell = std::make_shared<OVCopyGiftCell>();
    cell->awakeFromNib();
    return cell;
}

void OVCopyGiftCell::awakeFromNib() {
    (void)registered;
    setFrame({0, 0, 300, 100});
    typeL_ = addLabel(*this, {15, 15, 200, 20}, "OVCopyGiftCell.typeL", 15, Color::black());
    typeL_->setWeight(FontWeight::Medium);
    codeL_ = addLabel(*this, {15, 41, 200, 18}, "OVCopyGiftCell.codeL", 13, listAccentColor());
    contentL_ = addLabel(*this, {15, 69.5, kExcerptWidth, 0}, "OVCopyGiftCell.contentL", 12, kTextGrey);
    contentL_->setNumberOfLines(0);
    copyBtn_ = addSideButton(*this, "OVCopyGiftCell.copyBtn", "复制");
    std::weak_ptr<View> weak = weak_from_this();
    copyBtn_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVCopyGiftCell>(weak.lock())) self->copyBtnClick();
    });
    bottomLine_ = addBottomLine(*this);
}

void OVCopyGiftCell::setModel(const std::shared_ptr<OVSuGiftModel>& model) {
    model_ = model;
    if (!model) return;
    typeL_->setText(model->name);
    codeL_->setText(model->code);
    contentL_->setText(model->excerpt);
    contentL_->setFrame({15, 69.5, kExcerptWidth, model->excerptHeight()});
    double height = model->copyHeight();
    copyBtn_->setFrame({225, (height - 28) / 2, 60, 28});
    bottomLine_->setFrame({15, height - 0.5, 270, 0.5});
}

void OVCopyGiftCell::copyBtnClick() {
    if (copyBlock_ && model_) {
        auto block = copyBlock_;
        block(model_->code);
    }
}

} // namespace sdk::gamebox
