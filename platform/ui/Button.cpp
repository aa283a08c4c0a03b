#include "platform/ui/Button.h"

#include "platform/ui/TextMeasure.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace platform::ui {

namespace {

// The system button's tint, for a title without a colour of its own.
constexpr Color kTint{0, 122.0 / 255, 1, 1};

} // namespace

std::shared_ptr<Button> Button::create(Rect frame) { return std::make_shared<Button>(frame); }

void Button::setTitle(const std::string& title, ControlState state) {
    titles_[state] = title;
    setNeedsDisplay();
}

std::string Button::title(ControlState state) const {
    auto it = titles_.find(state);
    if (it == titles_.end()) it = titles_.find(ControlState::Normal);
    return it == titles_.end() ? std::string() : it->second;
}

void Button::setTitleColor(Color color, ControlState state) {
    titleColors_[state] = color;
    setNeedsDisplay();
}

Color Button::titleColor(ControlState state) const {
    auto it = titleColors_.find(state);
    if (it == titleColors_.end()) it = titleColors_.find(ControlState::Normal);
    return it == titleColors_.end() ? kTint : it->second;
}

void Button::setFontSize(double size) {
    fontSize_ = size;
    setNeedsDisplay();
}

bool Button::handleTap() {
    if (!target_) return View::handleTap();
    auto target = target_; // the target may replace itself
    target(*this);
    return true;
}

void Button::drawContent(cairo_t* cr) const {
    std::string text = title();
    if (text.empty()) return;
    Rect box = bounds();
    PangoLayout* layout = TextMeasure::makeLayout(text, fontSize_, box.width, TextWrap::Char, false, cr);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    Color color = titleColor();
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_move_to(cr, 0, (box.height - double(logical.height) / PANGO_SCALE) * 0.5);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace platform::ui
