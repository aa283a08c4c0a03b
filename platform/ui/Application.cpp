/*
 * Keeps the window list and steers each press from the input sources to the game, a control,
 * gesture recognizers or the responder chain. pressBegan() hit-tests the visible windows from the
 * front, works out a route up the view tree and stores it under the press id; pressMoved() and
 * pressEnded() then follow that stored route without a new hit test. Windows and pressed views are
 * held weakly, so they may vanish at any time between calls. Once per frame tick() advances
 * animations and then runs tick tasks, while renderOverlay() composites the same visible windows
 * over the game frame.
 */
#include "platform/ui/Application.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstring>

namespace platform::ui {

Application& Application::instance() {
    static Application application;
    return application;
}

void Application::setScreen(Size points, double scale) {
    FAIL_IF(points.width <= 0 || points.height <= 0 || scale <= 0, , "bad screen %gx%g@%g", points.width,
            points.height, scale);
    screen_ = points;
    scale_ = scale;
    screenSet_ = true;
}

Rect Application::screenBounds() const {
    // Until setScreen() is called the profile is read on each call, so a change of profile shows
    // through.
    if (screenSet_) return {0, 0, screen_.width, screen_.height};
    const auto& profile = DeviceProfile::current();
    return {0, 0, profile.screenWidth, profile.screenHeight};
}

double Application::screenScale() const { return screenSet_ ? scale_ : DeviceProfile::current().scale; }

int Application::statusBarOrientation() const {
    return orientation_ ? orientation_ : DeviceProfile::current().statusBarOrientation;
}

void Application::setStatusBarOrientation(int orientation) {
    // 0 has to stay out of range, as it marks the orientation as unset.
    FAIL_IF(orientation < 1 || orientation > 4, , "bad orientation %d", orientation);
    orientation_ = orientation;
}

double Application::safeAreaBottom() const { return DeviceProfile::current().safeAreaBottom; }

std::shared_ptr<Window> Application::keyWindow() const {
    return keyWindowImplementation_ ? keyWindowImplementation_() : keyWindow_.lock();
}

// The returned function is callable even when nothing was installed: it then answers with the
// window last made key, looked up at call time. A replacement should call that function and not
// keyWindow(), which would call the replacement again without end.
Application::KeyWindowImplementation Application::setKeyWindowImplementation(KeyWindowImplementation implementation) {
    auto previous = std::move(keyWindowImplementation_);
    keyWindowImplementation_ = std::move(implementation);
    if (!previous) previous = [this] { return keyWindow_.lock(); };
    return previous;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> live;
    for (auto& weak : windows_)
        if (auto window = weak.lock()) live.push_back(std::move(window));
    // Level outranks recency: windows with (level, stamp) of (0, 5), (1, 1) and (0, 2) come out as
    // (0, 2), (0, 5), (1, 1), the last being front-most.
    std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
        if (a->level_ != b->level_) return a->level_ < b->level_;
        return a->orderStamp_ < b->orderStamp_;
    });
    return live;
}

std::vector<std::shared_ptr<Window>> Application::visibleWindows() const {
    auto all = windows();
    std::erase_if(all, [](const auto& window) { return window->isHidden(); });
    return all;
}

std::shared_ptr<Window> Application::delegateWindow() const {
    if (auto window = delegateWindow_.lock()) return window;
    return keyWindow();
}

void Application::tick() {
    Animation::tick();
    // Looks up the next id afresh each round instead of holding an iterator, so tasks may add or
    // remove tasks. With ids 1, 2, 3, if task 1 removes 2, the next lookup finds 3. A task added
    // during the pass has a higher id and runs in the same pass.
    for (uint64_t id = 0;;) {
        auto it = tickTasks_.upper_bound(id);
        if (it == tickTasks_.end()) break;
        id = it->first;
        auto task = it->second; // the task may remove itself
        task();
    }
}

uint64_t Application::addTickTask(std::function<void()> task) {
    uint64_t id = nextTickTask_++;
    tickTasks_[id] = std::move(task);
    return id;
}

void Application::removeTickTask(uint64_t id) { tickTasks_.erase(id); }

bool Application::renderOverlay(uint8_t* rgba, int width, int height) {
    FAIL_IF(!rgba || width <= 0 || height <= 0, false, "bad frame %dx%d", width, height);
    auto shown = visibleWindows();
    if (shown.empty()) return false;
    // Works on a copy, so the caller's pixels stay untouched until the result is known to have the
    // same size. `rgba` must hold width * height * 4 bytes; the cast makes that product size_t
    // rather than int.
    RgbaImage frame{width, height, std::vector<uint8_t>(rgba, rgba + size_t(width) * height * 4)};
    RgbaImage out = Renderer::renderWindows(shown, screenBounds().size(), width, height, &frame);
    if (out.pixels.size() != frame.pixels.size()) return false;
    std::memcpy(rgba, out.pixels.data(), out.pixels.size());
    return true;
}

void Application::reset() {
    windows_.clear();
    presses_.clear();
    screenSet_ = false;
    orientation_ = 0;
    keyWindowImplementation_ = nullptr;
    lastPressHandled_ = false;
    keyWindow_.reset();
    delegateWindow_.reset();
}

void Application::registerWindow(const std::shared_ptr<Window>& window) {
    std::erase_if(windows_, [](const auto& weak) { return weak.expired(); });
    windows_.push_back(window);
}

// A newer stamp raises the window within its level only; a higher level still covers it.
void Application::orderFront(Window& window) {
    window.orderStamp_ = nextOrderStamp_++;
    window.setNeedsDisplay();
}

// What one press was routed to when it began. Views are weak so that a press doesn't keep a
// removed view alive; recognizers are strong so they see the press through to its end.
struct Application::Press {
    std::weak_ptr<View> hit;
    std::weak_ptr<View> control;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Stays false while a recognizer delays touches; the control must then get no Moved or
    // Cancelled, as it never saw a Began.
    bool controlBegan = false;
    bool controlCancelled = false;
};

namespace {

// A screen point in the bounds of a view of a window.
Point pointInView(const View& view, Point screenPoint) { return view.convertFromScreen(screenPoint); }

// The view of the front-most window that a press at the point lands on.
std::shared_ptr<View> hitView(Point screenPoint) {
    auto shown = Application::instance().visibleWindows();
    // Front to back, the reverse of the list's order. A window whose hit test returns null lets
    // the press through to those behind. For a window at (10, 20), screen point (15, 50) is tested
    // as (5, 30).
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        Rect frame = (*it)->frame();
        if (auto hit = (*it)->hitTest({screenPoint.x - frame.x, screenPoint.y - frame.y})) return hit;
    }
    return nullptr;
}

struct Route {
    std::shared_ptr<View> control;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    bool game = false; // reached the game view first
};

bool treeHostsGame(const View& view) {
    if (view.hostsGameFrame()) return true;
    for (auto& sub : view.subviews())
        if (treeHostsGame(*sub)) return true;
    return false;
}

// Walks from the hit view to the root, keeping the nearest control and the enabled recognizers,
// innermost first. The walk stops at the game view, whose own recognizers are not collected. A
// button on top of the game view therefore wins the press, while a plain view there leaves it to
// the game.
Route route(const std::shared_ptr<View>& hit) {
    Route r;
    std::shared_ptr<View> root;
    for (auto view = hit; view; view = view->superview()) {
        root = view;
        if (!r.control && view->acceptsPresses()) r.control = view;
        if (view->hostsGameFrame()) {
            r.game = !r.control && r.recognizers.empty();
            return r;
        }
        for (auto& recognizer : view->gestureRecognizers())
            if (recognizer->isEnabled()) r.recognizers.push_back(recognizer);
    }
    // Nothing took it in the game's own window (the game view may be hidden
    // or transparent under the launch splash): the game's. Other windows
    // (the SDKs') keep their presses.
    if (!r.control && r.recognizers.empty() && root && treeHostsGame(*root)) r.game = true;
    return r;
}

} // namespace

std::shared_ptr<View> Application::controlAt(Point screenPoint) const {
    auto hit = hitView(screenPoint);
    return hit ? route(hit).control : nullptr;
}

bool Application::pressBegan(uint64_t id, Point screenPoint) {
    auto hit = hitView(screenPoint);
    if (!hit) return false;
    Route r = route(hit);
    // No entry is stored for a game press, so later moves and the end of this id also answer false
    // and stay with the game.
    if (r.game) return false;
    auto press = std::make_shared<Press>();
    press->hit = hit;
    press->control = r.control;
    press->recognizers = r.recognizers;
    // Stored before any handler runs, so the press is already known to code those handlers call.
    // An id still in use is replaced.
    presses_[id] = press;
    for (auto& recognizer : press->recognizers) recognizer->pressBegan(screenPoint);
    // One delaying recognizer is enough to hold back the control's Began until the press ends.
    bool delayed = std::any_of(r.recognizers.begin(), r.recognizers.end(),
                               [](const auto& g) { return g->delaysTouchesBegan(); });
    if (r.control && !delayed) {
        press->controlBegan = true;
        r.control->handlePress(View::PressPhase::Began, pointInView(*r.control, screenPoint));
    }
    if (!r.control && r.recognizers.empty()) hit->touchesBegan(screenPoint);
    return true;
}

bool Application::pressMoved(uint64_t id, Point screenPoint) {
    auto it = presses_.find(id);
    if (it == presses_.end()) return false;
    // This shared copy keeps the press alive even if a handler below leads to its removal from the
    // map.
    auto press = it->second;
    bool taken = false;
    // Recognizers go before the control, since their result decides whether it gets Moved or
    // Cancelled. Each one sees the move, even after another has recognized its gesture.
    for (auto& recognizer : press->recognizers) {
        recognizer->pressMoved(screenPoint);
        taken = taken || (recognizer->recognized() && recognizer->cancelsTouchesInView());
    }
    auto control = press->control.lock();
    if (control && press->controlBegan && !press->controlCancelled) {
        if (taken) {
            // Set so that Cancelled is sent once; the control then gets nothing more from this
            // press, and no tap.
            press->controlCancelled = true;
            control->handlePress(View::PressPhase::Cancelled, pointInView(*control, screenPoint));
        } else {
            control->handlePress(View::PressPhase::Moved, pointInView(*control, screenPoint));
        }
    }
    return true;
}

bool Application::pressEnded(uint64_t id, Point screenPoint, bool cancelled) {
    auto it = presses_.find(id);
    if (it == presses_.end()) return false;
    auto press = it->second;
    // Removed before the handlers run, so the id is free again if one of them starts or ends
    // presses.
    presses_.erase(it);
    lastPressHandled_ = false;
    bool taken = false;
    for (auto& recognizer : press->recognizers) {
        recognizer->pressEnded(screenPoint, cancelled);
        // Counts as handled even when the recognizer leaves touches in the view, in which case the
        // control below may get its tap as well.
        if (recognizer->recognized()) lastPressHandled_ = true;
        taken = taken || (recognizer->recognized() && recognizer->cancelsTouchesInView());
    }
    auto control = press->control.lock();
    if (!control || press->controlCancelled) return true;
    if (taken || cancelled) {
        if (press->controlBegan)
            control->handlePress(View::PressPhase::Cancelled, pointInView(*control, screenPoint));
        return true;
    }
    // Makes up for a Began held back by a delaying recognizer, so the control sees Began before
    // Ended, here both at the release point.
    if (!press->controlBegan) control->handlePress(View::PressPhase::Began, pointInView(*control, screenPoint));
    control->handlePress(View::PressPhase::Ended, pointInView(*control, screenPoint));
    // Checked after Ended because that handler may have hidden or removed the control, which then
    // gets no tap.
    if (!TestDriver::isShown(*control)) return true;
    // Up inside: the point still lies in the control.
    if (control->bounds().contains(pointInView(*control, screenPoint))) {
        // The tap climbs from the control until a view accepts it; if none does, lastPressHandled_
        // stays as the recognizers left it.
        for (auto view = control; view; view = view->superview())
            if (view->handleTap()) {
                lastPressHandled_ = true;
                break;
            }
    }
    return true;
}

void Application::makeKey(const std::shared_ptr<Window>& window) {
    // registerWindow() doesn't look for duplicates, so this check keeps a window from being
    // listed, and drawn, twice.
    bool known = std::any_of(windows_.begin(), windows_.end(),
                             [&](const auto& weak) { return weak.lock() == window; });
    if (!known) registerWindow(window); // a window made without create()
    keyWindow_ = window;
}

} // namespace platform::ui
