/*
 * Draws a ring of spokes whose opacity fades with distance behind a leading spoke. No state
 * advances between frames: each draw works out the leading spoke from the animation clock and the
 * start time, so a late frame skips steps and does not slow the spin. Starting and stopping change
 * only the flag, the start time and the visibility.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/ui/Animation.h"

#include <cairo.h>

#include <cmath>

namespace platform::ui {

namespace {
constexpr int kSpokes = 12;
}

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(Style style) {
    return std::make_shared<ActivityIndicatorView>(style);
}

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(style == Style::Large ? Rect{0, 0, 37, 37} : Rect{0, 0, 20, 20}),
      style_(style),
      color_(style == Style::Large ? Color::white() : Color::gray()) {
    setUserInteractionEnabled(false);
    // Matches the initial state, which is stopped with hidesWhenStopped_ on.
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    // Starting again while already running keeps the old start time, so the spin does not jump
    // back.
    if (!animating_) startTime_ = Animation::now();
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (hides && !animating_) setHidden(true);
}

void ActivityIndicatorView::drawContent(cairo_t* cr) const {
    Rect box = bounds();
    double radius = std::min(box.width, box.height) * 0.5;
    // One turn a second: the brightest spoke moves one step each twelfth.
    int lead = animating_ ? int(std::floor((Animation::now() - startTime_) * kSpokes)) % kSpokes : 0;
    cairo_save(cr);
    cairo_translate(cr, box.width * 0.5, box.height * 0.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Spokes end at 0.9 of the radius and the round cap adds half the line width, 0.08, so the
    // drawing reaches 0.98 and stays inside the box.
    cairo_set_line_width(cr, radius * 0.16);
    for (int i = 0; i < kSpokes; ++i) {
        // Steps since the lead passed spoke i. With lead 0, spoke 0 has age 0 and full opacity,
        // spoke 11 has age 1, and spoke 1 has age 11 and about 0.36 of the opacity. Adding kSpokes
        // keeps the remainder from going negative.
        int age = (lead - i + kSpokes) % kSpokes;
        double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a * (1.0 - 0.7 * age / kSpokes));
        cairo_move_to(cr, std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5);
        cairo_line_to(cr, std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace platform::ui
