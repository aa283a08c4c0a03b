/*
 * Draws a ring of pulsing dots from the clock alone: no dot stores any state, since drawContent
 * works out each scale and centre from the current time and the index. show records the start time
 * and adds a tick task that asks for a redraw every frame; showWithTitle also adds a label and a
 * repeating timer that steps its trailing dots. dismiss ends both, and the destructor does so for
 * an indicator that was never dismissed.
 */
#include "sdk/gamebox/ui/OVProgressDP.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"

#include <cairo.h>

#include <cmath>

namespace sdk::gamebox {

using namespace platform::ui;

std::shared_ptr<OVProgressDP> OVProgressDP::initWithFrame(Rect frame) { return std::make_shared<OVProgressDP>(frame); }

OVProgressDP::OVProgressDP(Rect frame) : View(frame) {}

OVProgressDP::~OVProgressDP() {
    if (tickTask_) Application::instance().removeTickTask(tickTask_);
    if (auto timer = timer_.lock()) timer->invalidate();
}

double OVProgressDP::dotScale(int i, double t) const {
    if (!animating_) return 0;
    // fmod keeps the sign of its first operand, so a dot whose delay has not passed yet gets a
    // negative phase and needs one period added. At the start, dot 3 has -0.233, which becomes
    // 0.467, two thirds of the way through its pulse. Nine delays make one period, so the dots are
    // spread evenly over it.
    double phase = std::fmod(t - start_ - i * kInstanceDelay, kPeriod);
    if (phase < 0) phase += kPeriod;
    return 1 - Animation::curveValue(AnimationCurve::EaseInOut, phase / kPeriod);
}

Point OVProgressDP::dotCenter(int i) const {
    // The dot sits at (width / 2, 10), turned by 40 degrees per instance about the centre.
    Rect b = bounds();
    double cx = b.width * 0.5, cy = b.height * 0.5;
    // In a 60 x 60 view the centre is (30, 30) and dy is -20: dot 0 lies at (30, 10), dot 1 at
    // about (42.9, 14.7).
    double angle = 2 * M_PI / kDots * i;
    double dx = 0, dy = 10 - cy;
    return {cx + dx * std::cos(angle) - dy * std::sin(angle), cy + dx * std::sin(angle) + dy * std::cos(angle)};
}

void OVProgressDP::show() {
    // A second call must not add another tick task, as its id would overwrite the only handle to
    // the first.
    if (animating_) return;
    animating_ = true;
    start_ = Animation::now();
    std::weak_ptr<OVProgressDP> self = std::static_pointer_cast<OVProgressDP>(shared_from_this());
    // The dots move every frame while shown.
    tickTask_ = Application::instance().addTickTask([self] {
        if (auto view = self.lock()) view->setNeedsDisplay();
    });
    setNeedsDisplay();
}

void OVProgressDP::showWithTitle(const std::string& title) {
    title_ = title;
    show();
    auto label = Label::create();
    label->setTextColor(Color::gray());
    label->setFontSize(15);
    label->setText(title_ + "...");
    label->sizeToFit();
    Rect replicator = bounds();
    Rect f = label->frame();
    // Centred below the ring: with 100 x 100 bounds at the origin, a label 40 wide goes to x 30, y
    // 108, outside the view's own bounds.
    label->setFrame({replicator.width * 0.5 - f.width * 0.5, replicator.y + replicator.height + 8, f.width, f.height});
    label->setTag(0);
    addSubview(label);
    label_ = label;
    std::weak_ptr<OVProgressDP> self = std::static_pointer_cast<OVProgressDP>(shared_from_this());
    timer_ = Timer::scheduled(0.2, true, [self](Timer&) {
        if (auto view = self.lock()) view->changeLable();
    });
}

void OVProgressDP::changeLable() {
    auto label = label_.lock();
    if (!label) return;
    switch (label->tag()) {
    // The tag names the step to show next. The label starts with three dots and tag 0, so the
    // first tick writes the same text again and the first change is seen at the second, after 0.4
    // s.
    case 0: label->setText(title_ + "..."); label->setTag(1); break;
    case 1: label->setText(title_ + ".."); label->setTag(2); break;
    case 2: label->setText(title_ + "."); label->setTag(0); break;
    default: break;
    }
}

void OVProgressDP::dismiss() {
    animating_ = false;
    if (tickTask_) Application::instance().removeTickTask(tickTask_);
    // Zero means that no task is registered, which the destructor relies on.
    tickTask_ = 0;
    if (auto label = label_.lock()) label->removeFromSuperview();
    if (auto timer = timer_.lock()) timer->invalidate();
    timer_.reset();
    setNeedsDisplay();
}

void OVProgressDP::drawContent(cairo_t* cr) const {
    if (!animating_) return;
    double t = Animation::now();
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 1);
    for (int i = 0; i < kDots; ++i) {
        double radius = kDotSize * 0.5 * dotScale(i, t);
        if (radius <= 0) continue;
        Point c = dotCenter(i);
        // Without a new sub-path, cairo_arc would join each dot to the one before with a straight
        // line, and the single fill below would colour the area between them.
        cairo_new_sub_path(cr);
        cairo_arc(cr, c.x, c.y, radius, 0, 2 * M_PI);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace sdk::gamebox
