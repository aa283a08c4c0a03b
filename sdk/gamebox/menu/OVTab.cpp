/*
 * Lays out a row of equally wide buttons with separators over their borders, and recolours them
 * when a tap or the owner picks one. initWithFrame comes before setItemsWithTitle, which takes the
 * separators' width and colour from what it stored. The buttons are kept in no member: painting
 * and lookup find them among the subviews by tag. A tap repaints and then tells the delegate,
 * while setTabStateIndex only repaints.
 */
#include "sdk/gamebox/menu/OVTab.h"

namespace sdk::gamebox {

using namespace platform::ui;

std::shared_ptr<OVTab> OVTab::initWithFrame(Rect frame, double lineWidth, Color lineColor) {
    auto strip = std::make_shared<OVTab>(frame);
    strip->setClipsToBounds(true);
    strip->setBorderWidth(lineWidth);
    strip->setBorderColor(lineColor);
    strip->lineWidth_ = lineWidth;
    strip->lineColor_ = lineColor;
    return strip;
}

void OVTab::setItemsWithTitle(const std::vector<std::string>& titles, Color normalItemColor, Color selectItemColor,
                              Color normalTitleColor, Color selectTitleColor, double titleTextSize,
                              long selectItemNumber) {
    normalItemColor_ = normalItemColor;
    selectItemColor_ = selectItemColor;
    normalTitleColor_ = normalTitleColor;
    selectTitleColor_ = selectTitleColor;
    if (titles.empty()) return; // nothing to divide the width among
    size_t n = titles.size();
    // A 300-point strip with three titles gives 100 points each, at x 0, 100 and 200.
    double w = frame().width / double(n);
    double h = frame().height;
    // The strip holds its buttons and each button holds its handler, so a strong capture would
    // keep the strip alive for good.
    std::weak_ptr<View> weak = weak_from_this();
    for (size_t i = 0; i < n; ++i) {
        auto button = Button::create({w * double(i), 0, w, h});
        button->setTitle(titles[i]);
        button->setFontSize(titleTextSize);
        button->setTag(kFirstItemTag + int(i));
        bool selected = long(i) == selectItemNumber;
        button->setTitleColor(selected ? selectTitleColor : normalTitleColor);
        button->setBackgroundColor(selected ? selectItemColor : normalItemColor);
        button->setTouchUpInsideTarget([weak](Button& tapped) {
            if (auto self = std::static_pointer_cast<OVTab>(weak.lock())) self->itemTapped(tapped);
        });
        addSubview(button);
    }
    if (n == 1) return;
    // Each line is centred on the border between two items: with w 100 and a line width of 2 the
    // first starts at x 99. Added after the buttons, the lines lie on top of them.
    for (size_t i = 1; i < n; ++i) {
        auto line = View::create({w * double(i) - lineWidth_ / 2, 0, lineWidth_, h});
        line->setBackgroundColor(lineColor_);
        addSubview(line);
        separators_.push_back(line);
    }
}

void OVTab::paintSelected(long tag) {
    for (const auto& sub : subviews()) {
        if (sub->tag() < kFirstItemTag) continue;
        auto button = std::dynamic_pointer_cast<Button>(sub);
        if (!button) continue;
        bool selected = button->tag() == tag;
        button->setTitleColor(selected ? selectTitleColor_ : normalTitleColor_);
        button->setBackgroundColor(selected ? selectItemColor_ : normalItemColor_);
    }
}

void OVTab::itemTapped(Button& button) {
    paintSelected(button.tag());
    // The strip is repainted before this call, so a delegate that calls setTabStateIndex from here
    // has the last word.
    if (auto listener = delegate_.lock()) listener->tab(*this, long(button.tag()) - kFirstItemTag);
}

void OVTab::setTabStateIndex(uint64_t index) {
    // An index past every tag paints nothing selected.
    long tag = index > uint64_t(1) << 40 ? -1 : long(index) + kFirstItemTag;
    paintSelected(tag);
}

std::shared_ptr<Button> OVTab::item(size_t index) const {
    // Items are a subset of the subviews, so an index at or past their count has no item.
    if (index >= subviews().size()) return nullptr;
    for (const auto& sub : subviews())
        if (sub->tag() == kFirstItemTag + int(index)) return std::dynamic_pointer_cast<Button>(sub);
    return nullptr;
}

} // namespace sdk::gamebox
