#include "platform/ui/View.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>

namespace platform::ui {

namespace {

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

void View::setHostsGameFrame(bool hosts) {
    hostsGameFrame_ = hosts;
    setNeedsDisplay();
}

std::shared_ptr<View> View::create(Rect frame) { return std::make_shared<View>(frame); }

View::View(Rect frame) : frame_(frame) {}

View::~View() { setNeedsDisplay(); }

void View::setFrame(Rect frame) {
    if (Animation::recordFrame(*this, frame_, frame)) return;
    Animation::cancel(*this, false, true);
    frame_ = frame;
    setNeedsDisplay();
}

void View::setCenter(Point center) {
    setFrame({center.x - frame_.width * 0.5, center.y - frame_.height * 0.5, frame_.width, frame_.height});
}

void View::setAlpha(double alpha) {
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
    FAIL_IF(view.get() == this || isDescendantOf(*view), , "a view cannot contain itself");
    std::shared_ptr<View> keep = view; // removing may drop the last other owner
    auto oldWindow = view->window();
    if (auto old = view->superview()) {
        auto& siblings = old->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(index), keep);
    keep->superview_ = weak_from_this();
    setNeedsDisplay();
    if (keep->window() != oldWindow) keep->notifyMovedToWindow();
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    auto keep = shared_from_this();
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
    std::rotate(it, it + 1, subviews_.end());
    setNeedsDisplay();
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

std::shared_ptr<Window> View::window() {
    std::shared_ptr<View> node = weak_from_this().lock();
    if (!node) return nullptr;
    while (auto parent = node->superview()) node = parent;
    return std::dynamic_pointer_cast<Window>(node);
}

bool View::isDescendantOf(const View& ancestor) const {
    for (auto node = superview(); node; node = node->superview())
        if (node.get() == &ancestor) return true;
    return false;
}

Point View::convertToRoot(Point point) const {
    const View* node = this;
    while (node) {
        auto parent = node->superview();
        if (!parent) break; // the root's own origin is its place on the screen, not in its tree
        point.x += node->frame_.x;
        point.y += node->frame_.y;
        node = parent.get();
    }
    return point;
}

Point View::convertFromRoot(Point point) const {
    Point origin = convertToRoot({0, 0});
    return {point.x - origin.x, point.y - origin.y};
}

bool View::pointInside(Point point) const { return bounds().contains(point); }

std::shared_ptr<View> View::hitTest(Point point) {
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_ || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest({point.x - sub->frame_.x, point.y - sub->frame_.y})) return hit;
    }
    return shared_from_this();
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

void View::notifyMovedToWindow() {
    didMoveToWindow();
    for (auto& sub : subviews_) sub->notifyMovedToWindow();
}

} // namespace platform::ui
