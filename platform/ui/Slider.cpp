/*
 * Converts between a horizontal position and a value in a range, in both directions. handlePress
 * turns the finger's x into a value, stores it through setValue and runs the action; drawContent
 * turns the value back into the thumb's position. Both inset the track by half a thumb at each
 * end, so the two must change together.
 */
#include "platform/ui/Slider.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

std::shared_ptr<Slider> Slider::create(Rect frame) { return std::make_shared<Slider>(frame); }

void Slider::setValue(double value) {
    value_ = std::clamp(value, min_, max_);
    setNeedsDisplay();
}

// Swapped limits are put in order, since std::clamp needs min <= max. The current value is clamped
// again without an action: 0.8 becomes 0.5 when the range shrinks to 0..0.5.
void Slider::setRange(double minimum, double maximum) {
    if (maximum < minimum) std::swap(minimum, maximum);
    min_ = minimum;
    max_ = maximum;
    setValue(value_);
}

void Slider::setMinimumTrackTintColor(Color color) {
    minTint_ = color;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(Color color) {
    maxTint_ = color;
    setNeedsDisplay();
}

void Slider::setThumbTintColor(Color color) {
    thumbTint_ = color;
    setNeedsDisplay();
}

void Slider::handlePress(PressPhase phase, Point point) {
    // A cancelled press keeps the last value reached; it does not go back to the one before the
    // press.
    if (phase == PressPhase::Cancelled) return;
    double track = std::max(1.0, frame().width - kThumbSize);
    // In a 228 wide slider the track is 200, so x = 64 gives (64 - 14) / 200 = 0.25. Presses
    // beyond the ends give 0 or 1.
    double fraction = std::clamp((point.x - kThumbSize * 0.5) / track, 0.0, 1.0);
    double value = min_ + (max_ - min_) * fraction;
    // A finger that moves without changing the value, such as past an end, causes no action.
    if (value == value_) return;
    setValue(value);
    if (action_) {
        auto keep = shared_from_this();
        action_(*this);
    }
}

void Slider::drawContent(cairo_t* cr) const {
    Rect box = bounds();
    double track = std::max(0.0, box.width - kThumbSize);
    // An empty range would divide by zero; the thumb then stands at the left end.
    double fraction = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    double thumbX = kThumbSize * 0.5 + track * fraction;
    double y = box.height * 0.5;
    cairo_save(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgba(cr, minTint_.r, minTint_.g, minTint_.b, minTint_.a);
    cairo_move_to(cr, kThumbSize * 0.5, y);
    cairo_line_to(cr, thumbX, y);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, maxTint_.r, maxTint_.g, maxTint_.b, maxTint_.a);
    cairo_move_to(cr, thumbX, y);
    cairo_line_to(cr, box.width - kThumbSize * 0.5, y);
    cairo_stroke(cr);
    cairo_arc(cr, thumbX, y, kThumbSize * 0.5 - 1, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, thumbTint_.r, thumbTint_.g, thumbTint_.b, thumbTint_.a);
    // Keeps the circle's path so that the stroke below can outline it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace platform::ui
