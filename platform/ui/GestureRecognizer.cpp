/*
 * Turns one press into gesture states. A press enters through pressBegan, pressMoved and
 * pressEnded, which keep its location and its farthest distance from the start, then hand over to
 * the subclass's moved and ended. Those decide when to call transition, which stores the state and
 * runs the targets. Once failed, ended or cancelled, a press ignores moves and its end until
 * pressBegan resets it.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

#include <cmath>

namespace platform::ui {

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && (state_ == State::Began || state_ == State::Changed)) transition(State::Cancelled);
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertFromScreen(location_) : location_;
}

void GestureRecognizer::pressBegan(Point screenPoint) {
    state_ = State::Possible;
    recognized_ = false;
    start_ = location_ = screenPoint;
    moved_ = 0;
    began();
}

void GestureRecognizer::pressMoved(Point screenPoint) {
    if (state_ == State::Failed || state_ == State::Ended || state_ == State::Cancelled) return;
    location_ = screenPoint;
    // The distance only grows: a press that goes 12 points out and comes back to 3 still counts as
    // 12, so returning cannot make it a tap again.
    moved_ = std::max(moved_, std::hypot(screenPoint.x - start_.x, screenPoint.y - start_.y));
    moved();
}

void GestureRecognizer::pressEnded(Point screenPoint, bool cancelled) {
    if (state_ == State::Failed || state_ == State::Ended || state_ == State::Cancelled) return;
    location_ = screenPoint;
    moved_ = std::max(moved_, std::hypot(screenPoint.x - start_.x, screenPoint.y - start_.y));
    ended(cancelled);
}

bool GestureRecognizer::mayBegin() {
    if (shouldBegin_ && !shouldBegin_(*this)) {
        state_ = State::Failed;
        return false;
    }
    return true;
}

void GestureRecognizer::transition(State state) {
    state_ = state;
    if (state == State::Began || state == State::Ended) recognized_ = true;
    if (state == State::Possible || state == State::Failed) return;
    auto keep = shared_from_this(); // a target may remove the recognizer from its view
    // Iterates a copy, as a target that adds another would invalidate the loop's iterators.
    auto targets = targets_;
    for (auto& target : targets)
        if (target) target(*this);
}

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(Action action) {
    auto pan = std::make_shared<PanGestureRecognizer>();
    if (action) pan->addTarget(std::move(action));
    return pan;
}

void PanGestureRecognizer::setTranslation(Point translation) {
    // Shifts the origin, not the location: with the press at x = 50, a translation of 0 puts the
    // origin at 50, and a move to 57 then reads as 7.
    origin_ = {location_.x - translation.x, location_.y - translation.y};
}

void PanGestureRecognizer::moved() {
    if (state() == State::Possible) {
        if (moved_ < kSlop) return;
        if (!mayBegin()) return;
        // The slop is part of the pan: a press that begins it at 12 points reports 12, not 2.
        origin_ = start_;
        transition(State::Began);
        return;
    }
    transition(State::Changed);
}

void PanGestureRecognizer::ended(bool cancelled) {
    if (state() == State::Possible) {
        transition(State::Failed);
        return;
    }
    transition(cancelled ? State::Cancelled : State::Ended);
}

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(Action action) {
    auto tap = std::make_shared<TapGestureRecognizer>();
    if (action) tap->addTarget(std::move(action));
    return tap;
}

void TapGestureRecognizer::moved() {
    if (moved_ > kSlop) transition(State::Failed);
}

void TapGestureRecognizer::ended(bool cancelled) {
    // mayBegin comes last, so the hook is asked only about a press that otherwise counts as a tap.
    if (cancelled || moved_ > kSlop || !mayBegin()) {
        transition(State::Failed);
        return;
    }
    transition(State::Ended);
}

} // namespace platform::ui
