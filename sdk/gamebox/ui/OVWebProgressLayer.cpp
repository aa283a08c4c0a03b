/*
 * Shows an estimated page progress that does not depend on the real load. startLoad lets the
 * paused timer run, and each firing calls pathChanged, which lengthens the line and slows near the
 * end; finishedLoad fills the line and removes the view shortly after. Once closeTimer has run,
 * startLoad does nothing, so a layer serves one load.
 */
#include "sdk/gamebox/ui/OVWebProgressLayer.h"

#include "platform/ui/Application.h"
#include "platform/ui/MainQueue.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

#include <cairo.h>

namespace sdk::gamebox {

using namespace platform::ui;

std::shared_ptr<OVWebProgressLayer> OVWebProgressLayer::layerWithFrame(Rect frame) {
    auto layer = std::make_shared<OVWebProgressLayer>(frame);
    std::weak_ptr<OVWebProgressLayer> weak = layer; // the timer holds the layer weakly
    layer->timer_ = NSTimerOVAddition::wy_scheduledTimerWithTimeInterval(0.03, true, [weak](Timer&) {
        if (auto l = weak.lock()) l->pathChanged();
    });
    NSTimerOVAddition::pause(*layer->timer_);
    return layer;
}

OVWebProgressLayer::OVWebProgressLayer(Rect frame) : View(frame) {
    setAnchorPoint({0, 0.5});
    setUserInteractionEnabled(false);
    // The full length comes from the screen, not from the frame, and is read once here.
    lineLength_ = Application::instance().screenBounds().width;
}

OVWebProgressLayer::~OVWebProgressLayer() { closeTimer(); }

void OVWebProgressLayer::startLoad() {
    if (timer_) NSTimerOVAddition::resumeWithTimeInterval(*timer_, 0.03);
}

void OVWebProgressLayer::pathChanged() {
    // At 0.03 s a step, the line takes about 2.4 s to pass 0.8 and about 5 s more to reach 0.97,
    // where it waits for finishedLoad.
    if (strokeEnd_ >= 0.97) {
        if (timer_) NSTimerOVAddition::pause(*timer_);
        return;
    }
    strokeEnd_ += plusWidth_;
    setNeedsDisplay();
    if (strokeEnd_ > 0.8) plusWidth_ = 0.001;
}

void OVWebProgressLayer::finishedLoad() {
    // Stops the steps first, so that nothing adds to the full line.
    closeTimer();
    strokeEnd_ = 1;
    setNeedsDisplay();
    std::weak_ptr<OVWebProgressLayer> self = std::static_pointer_cast<OVWebProgressLayer>(shared_from_this());
    MainQueue::after(0.25, [self] {
        if (auto layer = self.lock()) {
            layer->setHidden(true);
            layer->removeFromSuperview();
        }
    });
}

void OVWebProgressLayer::closeTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void OVWebProgressLayer::drawContent(cairo_t* cr) const {
    if (strokeEnd_ <= 0) return;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 1.0, 0.4980392156862745, 0, 1.0);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 0, 2);
    // The stroke is 2 wide and centred on y 2, so it covers y 1 to 3.
    cairo_line_to(cr, lineLength_ * strokeEnd_, 2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace sdk::gamebox
