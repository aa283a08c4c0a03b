/*
 * Scrolls content by moving the bounds origin, from a pan gesture or a direct call. The
 * recognizer, made when the view first reaches a window, calls panned, which shifts the offset
 * during the drag and on release picks a resting place for settle to animate to. Changes of the
 * origin come to boundsOriginChanged, which tells the delegate and then the observers. Content
 * size, insets and frame give the limits that clamp applies. The view must already be owned by a
 * shared_ptr when it scrolls, because the callbacks use shared_from_this.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) { return std::make_shared<ScrollView>(frame); }

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

// The redraw is requested on each call, but observers hear only of a real change. The offset is
// left as it is, even if it now lies past the new maximum.
void ScrollView::setContentSize(Size size) {
    bool changed = size.width != contentSize_.width || size.height != contentSize_.height;
    contentSize_ = size;
    setNeedsDisplay();
    if (!changed || observers_.empty()) return;
    auto keep = shared_from_this();
    // A copy of the list, so an observer may add or remove observers while the loop runs; one
    // removed meanwhile is still called this time.
    auto observers = observers_;
    for (auto& [id, observer] : observers) observer(*this, ScrollEvent::ContentSizeChanged);
}

void ScrollView::setContentInset(EdgeInsets inset) {
    Point offset = contentOffset();
    // The test below amounts to offset.y <= -(old top) + 0.5. Going from top inset 0 to 60 with
    // the offset at 0 gives grow 60 and a limit of 0.5, so the offset moves to -60; at offset 100
    // it stays.
    double grow = inset.top - inset_.top;
    inset_ = inset;
    // Growing the top inset while resting at the top keeps the content in view.
    if (grow > 0 && offset.y <= -inset.top + grow + 0.5) setContentOffset({offset.x, -inset.top});
}

Point ScrollView::minimumOffset() const { return {-inset_.left, -inset_.top}; }

// Content 1000 high in a 480 high frame with a bottom inset of 20 gives 540. Content 300 high
// would give -180, so the minimum takes over and short content rests at the top. This also keeps
// maximum >= minimum, which std::clamp in clamp() requires.
Point ScrollView::maximumOffset() const {
    Rect f = frame();
    return {std::max(-inset_.left, contentSize_.width + inset_.right - f.width),
            std::max(-inset_.top, contentSize_.height + inset_.bottom - f.height)};
}

Point ScrollView::clamp(Point offset) const {
    Point lo = minimumOffset(), hi = maximumOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

// The offset is not clamped, so callers may place the content past its edges.
void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        setBoundsOrigin(offset);
        return;
    }
    // Weak, so that a pending completion does not keep the view alive. Unlike settle, this
    // completion does not look at the finished flag.
    std::weak_ptr<ScrollView> self = std::static_pointer_cast<ScrollView>(shared_from_this());
    Animation::Options options;
    options.allowUserInteraction = true;
    Animation::animate(kSettleSeconds, options, [this, offset] { setBoundsOrigin(offset); }, [self](bool) {
        if (auto view = self.lock(); view && view->delegate_.didEndScrollingAnimation)
            view->delegate_.didEndScrollingAnimation(*view);
    });
}

bool ScrollView::isScrollEnabled() const { return scrollEnabled_; }

// Before the view has reached a window there is no recognizer; the flag is kept and
// didMoveToWindow applies it.
void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (pan_) pan_->setEnabled(enabled);
}

void ScrollView::didMoveToWindow() {
    // The recognizer is made once and kept, so moving to another window adds no second one.
    if (pan_ || !window()) return;
    // Made once the view is shared (a recognizer holds its view weakly).
    pan_ = PanGestureRecognizer::create();
    // The view owns pan_, so a strong pointer in its target would form a cycle and neither would
    // be freed.
    std::weak_ptr<ScrollView> self = std::static_pointer_cast<ScrollView>(shared_from_this());
    pan_->addTarget([self](GestureRecognizer&) {
        if (auto view = self.lock()) view->panned();
    });
    pan_->setEnabled(scrollEnabled_);
    addGestureRecognizer(pan_);
}

// Ids count up from 1 and are not reused after a removal, so a stale id cannot remove a later
// observer.
uint64_t ScrollView::addObserver(Observer observer) {
    uint64_t id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void ScrollView::removeObserver(uint64_t id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void ScrollView::boundsOriginChanged() {
    // Keeps the view alive if a callback drops the last other reference to it.
    auto keep = shared_from_this();
    if (delegate_.didScroll) delegate_.didScroll(*this);
    // Copied after the delegate ran, so an observer added in didScroll already gets this event.
    auto observers = observers_;
    for (auto& [id, observer] : observers) observer(*this, ScrollEvent::Scrolled);
}

void ScrollView::panned() {
    auto state = pan_->state();
    Point location = pan_->locationInView(nullptr);
    double now = Animation::now();
    if (state == GestureRecognizer::State::Began) {
        cancelAnimations(); // a glide stops under the finger
        dragging_ = true;
        decelerating_ = false;
        // Each later move is worked out from this offset and the whole translation, not from the
        // previous move, so the halving past the edges does not add up.
        dragStart_ = contentOffset();
        lastMove_ = location;
        lastMoveTime_ = now;
        velocity_ = {};
        if (delegate_.willBeginDragging) delegate_.willBeginDragging(*this);
    }
    if (state == GestureRecognizer::State::Began || state == GestureRecognizer::State::Changed) {
        Point t = pan_->translation();
        // Content that fits both ways still follows a vertical drag. In a 320 x 480 frame, 300 x
        // 200 content moves vertically, while 900 x 480 moves only sideways unless
        // alwaysBounceVertical_ is set.
        bool vertical = contentSize_.height > frame().height || alwaysBounceVertical_ ||
                        contentSize_.width <= frame().width;
        bool horizontal = contentSize_.width > frame().width;
        Point wanted{horizontal ? dragStart_.x - t.x : contentOffset().x,
                     vertical ? dragStart_.y - t.y : contentOffset().y};
        // With a minimum of 0, a wanted y of -40 is shown at -20 when bouncing and at 0 otherwise;
        // inside the limits both give the wanted offset.
        Point inside = clamp(wanted);
        Point shown = bounces_ ? Point{inside.x + (wanted.x - inside.x) * 0.5, inside.y + (wanted.y - inside.y) * 0.5}
                               : inside;
        // Two events at the same time would divide by zero. The old sample is then kept, and the
        // next event measures from it. The velocity is the finger's, so its sign is opposite to
        // the offset's.
        if (now > lastMoveTime_) {
            velocity_ = {(location.x - lastMove_.x) / (now - lastMoveTime_),
                         (location.y - lastMove_.y) / (now - lastMoveTime_)};
            lastMove_ = location;
            lastMoveTime_ = now;
        }
        setBoundsOrigin(shown);
        return;
    }
    // A cancelled drag ends like a release, so the content is not left past its edges.
    if (state != GestureRecognizer::State::Ended && state != GestureRecognizer::State::Cancelled) return;
    dragging_ = false;
    Point offset = contentOffset();
    Point target = clamp(offset);
    if (paging_) {
        Rect f = frame();
        // Past half a page, or a flick, turns the page in the drag's direction.
        double dx = offset.x - dragStart_.x, dy = offset.y - dragStart_.y;
        // Pages count from where the drag began. With 320 wide pages, a drag from 320 to 500
        // starts on page 1, moves 180 (> 160) and targets 640; a slow drag to 420 returns to 320.
        // The max avoids dividing by a zero width.
        double px = std::round((dragStart_.x - minimumOffset().x) / std::max(1.0, f.width));
        double py = std::round((dragStart_.y - minimumOffset().y) / std::max(1.0, f.height));
        if (std::fabs(dx) > f.width * 0.5 || (std::fabs(velocity_.x) > 300 && std::fabs(dx) > 10)) px += dx > 0 ? 1 : -1;
        if (std::fabs(dy) > f.height * 0.5 || (std::fabs(velocity_.y) > 300 && std::fabs(dy) > 10)) py += dy > 0 ? 1 : -1;
        // Clamping keeps a turn past the first or last page within the limits.
        target = clamp({minimumOffset().x + px * f.width, minimumOffset().y + py * f.height});
    } else if (target == offset && (std::fabs(velocity_.x) > 200 || std::fabs(velocity_.y) > 200)) {
        target = clamp({offset.x - velocity_.x * 0.3, offset.y - velocity_.y * 0.3});
    }
    bool moving = target != offset;
    {
        auto keep = shared_from_this();
        auto observers = observers_;
        for (auto& [id, observer] : observers) observer(*this, ScrollEvent::DragEnded);
        // An observer (a refresh header) may have moved the resting place.
        if (!paging_ && contentOffset() == offset) target = clamp(offset), moving = target != offset;
    }
    // Observers have been told of the release by now, and settle has not started, so isDragging()
    // and isDecelerating() are both false in this callback.
    if (delegate_.didEndDragging) delegate_.didEndDragging(*this, moving);
    if (moving) settle(target, true);
}

void ScrollView::settle(Point target, bool decelerating) {
    decelerating_ = decelerating;
    std::weak_ptr<ScrollView> self = std::static_pointer_cast<ScrollView>(shared_from_this());
    Animation::Options options;
    options.curve = AnimationCurve::EaseOut;
    options.allowUserInteraction = true;
    Animation::animate(kSettleSeconds, options, [this, target] { setBoundsOrigin(target); }, [self](bool finished) {
        auto view = self.lock();
        // An interrupted movement sends no didEndDecelerating; a new drag clears decelerating_
        // itself in panned.
        if (!view || !finished) return;
        view->decelerating_ = false;
        if (view->delegate_.didEndDecelerating) view->delegate_.didEndDecelerating(*view);
    });
}

} // namespace platform::ui
