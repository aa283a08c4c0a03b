/*
 * Counts down with a repeating one-second timer: start(2) ticks 2, step() ticks 1, then the next
 * step() ends the count and reports finished.
 */
#include "platform/ui/CountDownButton.h"

namespace platform::ui {

std::shared_ptr<CountDownButton> CountDownButton::create(Rect frame) {
    return std::make_shared<CountDownButton>(frame);
}

CountDownButton::~CountDownButton() {
    if (timer_) timer_->invalidate();
}

void CountDownButton::start(int seconds) {
    stop();
    if (seconds <= 0) {
        if (finished_) finished_(*this);
        return;
    }
    left_ = seconds;
    std::weak_ptr<CountDownButton> self = std::static_pointer_cast<CountDownButton>(shared_from_this());
    timer_ = Timer::scheduled(1.0, true, [self](Timer&) {
        if (auto button = self.lock()) button->step();
    });
    if (tick_) tick_(*this, left_);
}

void CountDownButton::step() {
    // Keeps the button alive if a callback drops its last owner.
    auto keep = shared_from_this();
    --left_;
    if (left_ > 0) {
        if (tick_) tick_(*this, left_);
        return;
    }
    // Cleared before the callback, so a start() made inside it isn't cancelled here.
    stop();
    if (finished_) finished_(*this);
}

void CountDownButton::stop() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    left_ = 0;
}

} // namespace platform::ui
