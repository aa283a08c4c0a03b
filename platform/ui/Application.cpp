#include "platform/ui/Application.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/ui/Animation.h"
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
    if (screenSet_) return {0, 0, screen_.width, screen_.height};
    const auto& profile = DeviceProfile::current();
    return {0, 0, profile.screenWidth, profile.screenHeight};
}

double Application::screenScale() const { return screenSet_ ? scale_ : DeviceProfile::current().scale; }

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> live;
    for (auto& weak : windows_)
        if (auto window = weak.lock()) live.push_back(std::move(window));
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
    keyWindow_.reset();
    delegateWindow_.reset();
}

void Application::registerWindow(const std::shared_ptr<Window>& window) {
    std::erase_if(windows_, [](const auto& weak) { return weak.expired(); });
    windows_.push_back(window);
}

void Application::orderFront(Window& window) {
    window.orderStamp_ = nextOrderStamp_++;
    window.setNeedsDisplay();
}

std::shared_ptr<View> Application::controlAt(Point screenPoint) const {
    auto shown = visibleWindows();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        Rect frame = (*it)->frame();
        auto hit = (*it)->hitTest({screenPoint.x - frame.x, screenPoint.y - frame.y});
        if (!hit) continue;
        // The window under the finger takes the press: its control, or the game view's.
        for (auto view = hit; view; view = view->superview()) {
            if (view->hostsGameFrame()) return nullptr;
            if (view->acceptsPresses()) return view;
        }
        return nullptr;
    }
    return nullptr;
}

namespace {

// A screen point in the bounds of a view of a window.
Point pointInView(const View& view, Point screenPoint) {
    Rect frame = TestDriver::screenFrame(view);
    return {screenPoint.x - frame.x, screenPoint.y - frame.y};
}

} // namespace

bool Application::pressBegan(uint64_t id, Point screenPoint) {
    auto control = controlAt(screenPoint);
    if (!control) return false;
    presses_[id] = control;
    control->handlePress(View::PressPhase::Began, pointInView(*control, screenPoint));
    return true;
}

bool Application::pressMoved(uint64_t id, Point screenPoint) {
    auto it = presses_.find(id);
    if (it == presses_.end()) return false;
    if (auto control = it->second.lock())
        control->handlePress(View::PressPhase::Moved, pointInView(*control, screenPoint));
    return true;
}

bool Application::pressEnded(uint64_t id, Point screenPoint, bool cancelled) {
    auto it = presses_.find(id);
    if (it == presses_.end()) return false;
    auto control = it->second.lock();
    presses_.erase(it);
    if (control)
        control->handlePress(cancelled ? View::PressPhase::Cancelled : View::PressPhase::Ended,
                             pointInView(*control, screenPoint));
    if (!control || cancelled || !TestDriver::isShown(*control)) return true;
    // Up inside: the point still lies in the control (in screen points).
    if (TestDriver::screenFrame(*control).contains(screenPoint)) {
        for (auto view = control; view; view = view->superview())
            if (view->handleTap()) break;
    }
    return true;
}

void Application::makeKey(const std::shared_ptr<Window>& window) {
    bool known = std::any_of(windows_.begin(), windows_.end(),
                             [&](const auto& weak) { return weak.lock() == window; });
    if (!known) registerWindow(window); // a window made without create()
    keyWindow_ = window;
}

} // namespace platform::ui
