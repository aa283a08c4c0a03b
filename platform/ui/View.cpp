/*
 * Implements the view tree: ownership, animatable properties, coordinate conversion and touch
 * routing. A parent owns its subviews in back-to-front order and a child points back weakly, so
 * walks up the tree hold a strong reference to each parent they visit. Setters for frame, alpha,
 * transform and bounds origin first offer the change to Animation and write it directly only if it
 * is not taken. Visible changes advance one display counter shared by all views. Hit testing and
 * the convert methods rest on the same mapping, toSuperview().
 */
#include "platform/ui/View.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cassert>

#include <algorithm>
#include <atomic>

namespace platform::ui {

namespace {

// One counter for the whole process, so a change shows that some view was altered, not which one.
// Relaxed order is enough because no other data is published through it.
std::atomic<uint64_t> s_displayGeneration{1};

} // namespace

void View::setNeedsDisplay() { s_displayGeneration.fetch_add(1, std::memory_order_relaxed); }

uint64_t View::displayGeneration() { return s_displayGeneration.load(std::memory_order_relaxed); }

void View::setBackgroundColor(Color color) {
    backgroundColor_ = color;
    setNeedsDisplay();
}

void View::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
    clipsToBounds_ = clips;
    setNeedsDisplay();
}

void View::setBorderWidth(double width) {
    borderWidth_ = std::max(0.0, width);
    setNeedsDisplay();
}

void View::setBorderColor(Color color) {
    borderColor_ = color;
    setNeedsDisplay();
}

void View::setBoundsOrigin(Point origin) {
    // Animation takes six values per property; a point fills the first two and the rest stay zero.
    double a[6] = {boundsOrigin_.x, boundsOrigin_.y}, b[6] = {origin.x, origin.y};
    // When the change is recorded as an animation, the property is not written here. Otherwise an
    // animation already under way on it is cancelled before the direct write, so that it does not
    // overwrite the new value.
    if (Animation::record(*this, Animation::Property::BoundsOrigin, a, b)) return;
    Animation::cancel(*this, Animation::Property::BoundsOrigin);
    setBoundsOriginNow(origin);
}

void View::setTransform(AffineTransform transform) {
    const AffineTransform& f = transform_;
    // Both arrays list the components in the same order, so that each start value meets its own
    // end value.
    double a[6] = {f.a, f.b, f.c, f.d, f.tx, f.ty};
    double b[6] = {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty};
    if (Animation::record(*this, Animation::Property::Transform, a, b)) return;
    Animation::cancel(*this, Animation::Property::Transform);
    setTransformNow(transform);
}

// The anchor is a fraction of the frame size and only matters with a transform: under the
// identity, toSuperview() adds and subtracts it again.
void View::setAnchorPoint(Point anchor) {
    anchorPoint_ = anchor;
    setNeedsDisplay();
}

void View::setHostsGameFrame(bool hosts) {
    hostsGameFrame_ = hosts;
    setNeedsDisplay();
}

std::shared_ptr<View> View::create(Rect frame) { return std::make_shared<View>(frame); }

// Views must be created on the main thread; the assert checks this in debug builds only.
View::View(Rect frame) : frame_(frame) { assert(isMainThread()); }

View::~View() { setNeedsDisplay(); }

void View::setFrame(Rect frame) {
    if (Animation::recordFrame(*this, frame_, frame)) return;
    Animation::cancel(*this, Animation::Property::Frame);
    frame_ = frame;
    setNeedsDisplay();
}

void View::setCenter(Point center) {
    // Keeps the size: centring a 20 x 10 view on (50, 40) puts its origin at (40, 35). Going
    // through setFrame() lets the move animate like any frame change.
    setFrame({center.x - frame_.width * 0.5, center.y - frame_.height * 0.5, frame_.width, frame_.height});
}

void View::setAlpha(double alpha) {
    // Clamped before recording, so an animation's target also lies in 0 to 1.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (Animation::recordAlpha(*this, alpha_, alpha)) return;
    Animation::cancel(*this, true, false);
    alpha_ = alpha;
    setNeedsDisplay();
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    setNeedsDisplay();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    FAIL_IF(!view, , "null view");
    // Refuses the view itself and its ancestors, since a cycle would make the walks up the tree
    // endless.
    FAIL_IF(view.get() == this || isDescendantOf(*view), , "a view cannot contain itself");
    std::shared_ptr<View> keep = view; // removing may drop the last other owner
    // Read before the view leaves its old parent, for the comparison at the end: a move within one
    // window sends no notification.
    auto oldWindow = view->window();
    if (auto old = view->superview()) {
        auto& siblings = old->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    // The index counts positions after the removal above. With [A, B, C], inserting A again at 3
    // leaves [B, C], clamps to 2 and gives [B, C, A].
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), keep);
    keep->superview_ = weak_from_this();
    setNeedsDisplay();
    if (keep->window() != oldWindow) keep->notifyMovedToWindow();
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    // The parent's list may hold the last reference, which the erase below would drop.
    auto keep = shared_from_this();
    // Must be read while the parent link still exists; afterwards the walk to the window would
    // stop at this view.
    bool hadWindow = window() != nullptr;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
    setNeedsDisplay();
    if (hadWindow) notifyMovedToWindow();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Moves the view to the end, which is the front, and keeps the others in order: B in [A, B, C,
    // D] gives [A, C, D, B].
    std::rotate(it, it + 1, subviews_.end());
    setNeedsDisplay();
}

// Depth first, starting with this view; among duplicate tags the first one met wins.
std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() {
    // Unlike shared_from_this(), this yields null instead of throwing when no shared_ptr owns the
    // view, as during construction or destruction.
    std::shared_ptr<View> node = weak_from_this().lock();
    if (!node) return nullptr;
    while (auto parent = node->superview()) node = parent;
    // Null when the topmost view is not a Window, that is, when the tree is not on one.
    return std::dynamic_pointer_cast<Window>(node);
}

// Strict: a view is not its own descendant.
bool View::isDescendantOf(const View& ancestor) const {
    for (auto node = superview(); node; node = node->superview())
        if (node.get() == &ancestor) return true;
    return false;
}

namespace {

// The transform of a view about its anchor, in its superview's bounds
// coordinates: local bounds point -> superview bounds point.
AffineTransform toSuperview(const View& view) {
    Rect f = view.frame();
    Point b = view.boundsOrigin();
    Point anchor{f.width * view.anchorPoint().x, f.height * view.anchorPoint().y};
    // Moves the anchor to the origin, applies the transform there, then moves the anchor to its
    // place in the superview. With no transform, frame origin (10, 20) and bounds origin (0, 30),
    // the point (5, 40) becomes (15, 30).
    return AffineTransform::translation(-b.x - anchor.x, -b.y - anchor.y)
        .concat(view.transform())
        .concat(AffineTransform::translation(f.x + anchor.x, f.y + anchor.y));
}

} // namespace

Point View::convertFromSuperview(Point point) const { return toSuperview(*this).inverted().apply(point); }

Point View::convertToRoot(Point point) const {
    const View* node = this;
    std::shared_ptr<View> holder;
    while (node) {
        // Owns the parent while the raw pointer `node` walks on to it.
        holder = node->superview();
        if (!holder) {
            // The root's own origin is its place on the screen, not in its tree.
            point.x -= node->boundsOrigin_.x;
            point.y -= node->boundsOrigin_.y;
            break;
        }
        point = toSuperview(*node).apply(point);
        node = holder.get();
    }
    return point;
}

Point View::convertFromRoot(Point point) const {
    // Undo each step from the root down.
    std::vector<const View*> chain;
    // Keeps the ancestors alive as long as `chain` points at them.
    std::vector<std::shared_ptr<View>> holders;
    for (const View* node = this; node;) {
        chain.push_back(node);
        holders.push_back(node->superview());
        node = holders.back().get();
    }
    const View* root = chain.back();
    point.x += root->boundsOrigin_.x;
    point.y += root->boundsOrigin_.y;
    // Starts one past the root, whose only step is the addition above; when this view is the root,
    // the loop does not run.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) point = (*it)->convertFromSuperview(point);
    return point;
}

Point View::convertToScreen(Point point) const {
    Point p = convertToRoot(point);
    const View* root = this;
    std::shared_ptr<View> holder;
    while ((holder = root->superview())) root = holder.get();
    // With the root's frame at (100, 50), root point (5, 5) is (105, 55) on the screen.
    return {p.x + root->frame_.x, p.y + root->frame_.y};
}

Point View::convertFromScreen(Point point) const {
    const View* root = this;
    std::shared_ptr<View> holder;
    while ((holder = root->superview())) root = holder.get();
    return convertFromRoot({point.x - root->frame_.x, point.y - root->frame_.y});
}

bool View::pointInside(Point point) const { return bounds().contains(point); }

// Takes the point in this view's own bounds coordinates. A view that fails the test below hides
// its whole subtree from touches, so a subview reaching outside its parent's bounds is not hit
// there, whether or not the parent clips.
std::shared_ptr<View> View::hitTest(Point point) {
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_ || Animation::blocksInteraction(*this) ||
        !pointInside(point))
        return nullptr;
    // Back to front in the list means front to back on screen, so the topmost view wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        // convertFromSuperview() needs the inverse, which a view scaled to zero does not have.
        if (!sub->transform_.invertible()) continue;
        if (auto hit = sub->hitTest(sub->convertFromSuperview(point))) return hit;
    }
    return shared_from_this();
}

// Climbs the tree until a view has a controller, which then takes the touch; with none up to the
// root, the touch is dropped.
void View::touchesBegan(Point screenPoint) {
    if (auto controller = controller_.lock()) {
        controller->touchesBegan(screenPoint);
        return;
    }
    if (auto parent = superview()) parent->touchesBegan(screenPoint);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    FAIL_IF(!recognizer, , "null recognizer");
    // A recognizer belongs to one view at a time. Adding it again to the same view moves it to the
    // end instead of listing it twice.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizers_.push_back(recognizer);
    recognizer->view_ = weak_from_this();
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    // The back link is cleared before the erase, which may release the recognizer.
    recognizer->view_.reset();
    recognizers_.erase(it);
}

bool View::handleTap() {
    if (!tapHandler_) return false;
    auto handler = tapHandler_; // the handler may replace itself
    handler();
    return true;
}

void View::drawContent(cairo_t*) const {}

void View::cancelAnimations() {
    Animation::cancel(*this, true, true);
    for (auto& sub : subviews_) sub->cancelAnimations();
}

// A view hears of the change before its subviews do.
void View::notifyMovedToWindow() {
    didMoveToWindow();
    for (auto& sub : subviews_) sub->notifyMovedToWindow();
}

} // namespace platform::ui
