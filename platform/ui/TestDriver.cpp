#include "platform/ui/TestDriver.h"

#include "engine/foundation/Log.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// Steps lie on a grid of 1/64 s from time zero, so that deadlines at whole,
// half and quarter seconds are met exactly rather than up to a step late.
constexpr int64_t kStepNs = 1'000'000'000 / 64;

template <typename Match>
std::shared_ptr<View> findIn(const std::shared_ptr<View>& view, const Match& match) {
    if (match(*view)) return view;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto found = findIn(*it, match)) return found;
    return nullptr;
}

template <typename Match>
std::shared_ptr<View> findInWindows(const Match& match) {
    auto windows = Application::instance().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto found = findIn(*it, match)) return found;
    return nullptr;
}

} // namespace

TestDriver::TestDriver() : clock_(std::make_shared<ManualClock>()) {
    Application::instance().reset();
    Animation::reset();
    Animation::setClock(clock_);
}

TestDriver::TestDriver(RunLoop& loop, std::shared_ptr<ManualClock> clock) : loop_(&loop), clock_(std::move(clock)) {
    if (!clock_) clock_ = std::make_shared<ManualClock>();
    Application::instance().reset();
    Animation::reset();
    Animation::setClock(clock_);
}

TestDriver::TestDriver(RunLoop& loop) : TestDriver() { loop_ = &loop; }

TestDriver::~TestDriver() {
    Application::instance().reset();
    Keyboard::instance().reset();
    Animation::reset();
}

void TestDriver::advance(double seconds) {
    auto target = clock_->now() + Clock::fromSeconds(seconds);
    do {
        int64_t now = clock_->now().count();
        int64_t next = std::min<int64_t>((now / kStepNs + 1) * kStepNs, target.count());
        if (next > now) clock_->advance(Clock::Duration(next - now));
        if (loop_) loop_->runOnce(0);
        Animation::tick();
    } while (clock_->now() < target);
}

void TestDriver::settle() {
    if (loop_)
        for (int i = 0; i < 100 && loop_->runOnce(0) > 0; ++i) {}
    Animation::tick();
}

bool TestDriver::tap(Point screenPoint) {
    auto windows = Application::instance().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& window = *it;
        Rect frame = window->frame();
        auto hit = window->hitTest({screenPoint.x - frame.x, screenPoint.y - frame.y});
        if (!hit) continue;
        for (auto view = hit; view; view = view->superview()) {
            if (!view->acceptsPresses()) continue;
            Rect at = screenFrame(*view);
            Point local{screenPoint.x - at.x, screenPoint.y - at.y};
            view->handlePress(View::PressPhase::Began, local);
            view->handlePress(View::PressPhase::Ended, local);
            break;
        }
        for (auto view = hit; view; view = view->superview())
            if (view->handleTap()) return true;
        return false; // the window under the finger takes the touch, handled or not
    }
    return false;
}

bool TestDriver::tap(const std::shared_ptr<View>& view) {
    FAIL_IF(!view, false, "no view to tap");
    Rect frame = screenFrame(*view);
    Point center = frame.center();
    auto windows = Application::instance().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Rect wf = (*it)->frame();
        auto hit = (*it)->hitTest({center.x - wf.x, center.y - wf.y});
        if (!hit) continue;
        FAIL_IF(hit != view && !hit->isDescendantOf(*view), false, "the view '%s' is covered at its centre",
                view->name().c_str());
        break;
    }
    return tap(center);
}

bool TestDriver::typeText(const std::string& text) { return Keyboard::instance().insertText(text); }

bool TestDriver::setMarkedText(const std::string& text) { return Keyboard::instance().setMarkedText(text); }

bool TestDriver::pressKey(Key key) { return Keyboard::instance().pressKey(key); }

std::shared_ptr<View> TestDriver::findByName(const std::string& name) const {
    return findInWindows([&](const View& view) { return view.name() == name; });
}

std::shared_ptr<View> TestDriver::findByText(const std::string& text) const {
    return findInWindows([&](const View& view) { return view.displayedText() == text; });
}

bool TestDriver::isShown(const View& view) {
    const View* node = &view;
    std::shared_ptr<View> holder;
    while (true) {
        if (node->isHidden() || node->alpha() <= 0) return false;
        holder = node->superview();
        if (!holder) break;
        node = holder.get();
    }
    return dynamic_cast<const Window*>(node) != nullptr;
}

Rect TestDriver::screenFrame(const View& view) {
    Point origin = view.convertToRoot({0, 0});
    const View* root = &view;
    std::shared_ptr<View> holder;
    while ((holder = root->superview())) root = holder.get();
    if (root != &view) {
        origin.x += root->frame().x;
        origin.y += root->frame().y;
    }
    return {origin.x, origin.y, view.frame().width, view.frame().height};
}

std::shared_ptr<AlertController> TestDriver::presentedAlert() const {
    auto window = Application::instance().keyWindow();
    if (!window || !window->rootViewController()) return nullptr;
    std::shared_ptr<AlertController> alert;
    for (auto controller = window->rootViewController()->presentedViewController(); controller;
         controller = controller->presentedViewController())
        if (auto found = std::dynamic_pointer_cast<AlertController>(controller)) alert = found;
    return alert;
}

bool TestDriver::tapAlertAction(const std::string& title) {
    auto alert = presentedAlert();
    FAIL_IF(!alert, false, "no alert is shown");
    const auto& actions = alert->actions();
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i].title != title) continue;
        auto button = findByName("alert.action." + std::to_string(i));
        FAIL_IF(!button, false, "the alert has no button for '%s'", title.c_str());
        return tap(button);
    }
    engine::log("TestDriver: the alert has no action '%s'", title.c_str());
    return false;
}

bool TestDriver::screenshot(const std::string& path) const {
    auto& app = Application::instance();
    Rect screen = app.screenBounds();
    int width = int(std::lround(screen.width * app.screenScale()));
    int height = int(std::lround(screen.height * app.screenScale()));
    RgbaImage image = Renderer::renderWindows(app.visibleWindows(), screen.size(), width, height);
    return Renderer::writePng(image, path);
}

} // namespace platform::ui
