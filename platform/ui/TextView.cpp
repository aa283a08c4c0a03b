/*
 * Draws wrapped text from the top of the view, inset by 8 on every side.
 */
#include "platform/ui/TextView.h"

namespace platform::ui {

namespace {

constexpr double kInset = 8;

} // namespace

std::shared_ptr<TextView> TextView::create(Rect frame) { return std::make_shared<TextView>(frame); }

void TextView::drawContent(cairo_t* cr) const {
    Rect box = bounds();
    // A view 10 wide would give 10 - 16 = -6, so the box is held at 0.
    drawText(cr, {kInset, kInset, std::max(0.0, box.width - 2 * kInset), std::max(0.0, box.height - 2 * kInset)},
             false);
}

} // namespace platform::ui
