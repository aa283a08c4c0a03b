/*
 * Feeds presses, key input and virtual time into the shared Application, Keyboard and Animation
 * objects, and searches the visible windows for targets. The constructors reset shared state and
 * install a manual clock and a main loop; the destructor clears them again, so one driver must end
 * before the next begins. Taps by text, row, view or alert action all come down to a screen point
 * sent through pressBegan() and pressEnded(). advance() moves virtual time and drag() calls it
 * between moves, while settle() runs posted work without moving the clock and waitUntil() repeats
 * that in real time.
 */
#include "platform/ui/TestDriver.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

namespace platform::ui {

namespace {

// Steps lie on a grid of 1/64 s from time zero, so that deadlines at whole,
// half and quarter seconds are met exactly rather than up to a step late.
constexpr int64_t kStepNs = 1'000'000'000 / 64;
// Press ids of the driver, apart from real input's.
constexpr uint64_t kDriverPress = 0xD0000000'00000000ull;

// Tests a view before its subviews, and siblings from last to first. A matching parent therefore
// wins over its children, and a later sibling wins over an earlier one.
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
    Timer::invalidateAll();
    Application::instance().reset();
    Animation::reset();
    Animation::setClock(clock_);
    ownLoop_ = std::make_unique<RunLoop>(clock_);
    loop_ = ownLoop_.get();
    setMainLoop(loop_);
}

TestDriver::TestDriver(RunLoop& loop, std::shared_ptr<ManualClock> clock) : loop_(&loop), clock_(std::move(clock)) {
    // With a null clock a fresh one drives the animations, and advance() moves that one.
    if (!clock_) clock_ = std::make_shared<ManualClock>();
    Timer::invalidateAll();
    Application::instance().reset();
    Animation::reset();
    Animation::setClock(clock_);
    setMainLoop(loop_);
}

// The delegated constructor does the resets and installs the manual animation clock. It also
// registers its own loop, which is destroyed here, so the main loop must be set again to the
// caller's.
TestDriver::TestDriver(RunLoop& loop) : TestDriver() {
    ownLoop_.reset();
    loop_ = &loop;
    setMainLoop(loop_);
}

TestDriver::~TestDriver() {
    Timer::invalidateAll();
    Application::instance().reset();
    Keyboard::instance().reset();
    Animation::reset();
    // The body runs before the members are destroyed, so the main loop pointer is cleared while
    // ownLoop_ still exists.
    setMainLoop(nullptr);
}

void TestDriver::advance(double seconds) {
    auto target = clock_->now() + Clock::fromSeconds(seconds);
    // The body runs at least once, so advance(0) still turns the loop and ticks the animations at
    // the present time.
    do {
        int64_t now = clock_->now().count();
        // Goes to the next grid line or to the target, whichever is nearer. A step is 15,625,000
        // ns: from 20,000,000 the next line is 31,250,000, but a target of 25,000,000 stops there.
        // The following call returns to the grid instead of shifting it.
        int64_t next = std::min<int64_t>((now / kStepNs + 1) * kStepNs, target.count());
        if (next > now) clock_->advance(Clock::Duration(next - now));
        // The loop goes first, so an animation started by a timer gets its tick within the same
        // step.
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
    auto& app = Application::instance();
    // A press that was not accepted gets no release.
    if (!app.pressBegan(kDriverPress, screenPoint)) return false;
    app.pressEnded(kDriverPress, screenPoint);
    return app.lastPressHandled();
}

bool TestDriver::tapRow(const std::shared_ptr<TableView>& table, IndexPath path) {
    FAIL_IF(!table, false, "no table");
    // Cells exist just for rows in view, so the scroll comes first, and without animation so that
    // the lookup needs no passing time. A path with no row scrolls nothing and fails at the
    // lookup.
    table->scrollToRow(path, false);
    auto cell = table->cellForRow(path);
    FAIL_IF(!cell, false, "no cell for row %d of section %d", path.row, path.section);
    return tap(cell);
}

bool TestDriver::tapText(const std::string& text) {
    auto view = findByText(text);
    FAIL_IF(!view, false, "no view shows '%s'", text.c_str());
    return tap(view);
}

void TestDriver::drag(Point from, Point to, double seconds, int steps) {
    auto& app = Application::instance();
    // At least one step, since both the time and the distance are divided by this count.
    steps = std::max(1, steps);
    uint64_t id = kDriverPress + 1;
    app.pressBegan(id, from);
    for (int i = 1; i <= steps; ++i) {
        // Time passes before each move, so a recognizer sees the points spread over the duration.
        // From x 0 to 100 in 10 steps over 0.3 s, the third move comes at 0.09 s with x 30.
        advance(seconds / steps);
        double t = double(i) / steps;
        app.pressMoved(id, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    app.pressEnded(id, to);
    // Does not move the clock: motion that goes on after the release needs a later advance().
    settle();
}

// The condition is tested before the deadline, so one that already holds succeeds even with zero
// seconds. The deadline is in real time and the manual clock stands still, so timers on that clock
// do not come due while waiting here.
bool TestDriver::waitUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The pump runs before settle(), so what it posts to the loop is handled in the same
        // round.
        if (pump_) pump_();
        settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool TestDriver::tap(const std::shared_ptr<View>& view) {
    FAIL_IF(!view, false, "no view to tap");
    Rect frame = screenFrame(*view);
    Point center = frame.center();
    // A view that takes no touches (a label, an image) is pressed through:
    // the press goes to whatever lies under its centre.
    if (!view->isUserInteractionEnabled() && isShown(*view)) return tap(center);
    auto windows = Application::instance().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Rect wf = (*it)->frame();
        // hitTest() takes window coordinates. For a window at (10, 20), a centre of (60, 70)
        // becomes (50, 50).
        auto hit = (*it)->hitTest({center.x - wf.x, center.y - wf.y});
        if (!hit) continue;
        // A hit on a descendant is accepted, such as a label inside a button. The first window
        // from the front with a hit decides; windows without one are passed over.
        FAIL_IF(hit != view && !hit->isDescendantOf(*view), false, "the view '%s' is covered at its centre",
                view->name().c_str());
        break;
    }
    return tap(center);
}

bool TestDriver::typeText(const std::string& text) { return Keyboard::instance().insertText(text); }

bool TestDriver::setMarkedText(const std::string& text) { return Keyboard::instance().setMarkedText(text); }

bool TestDriver::pressKey(Key key) { return Keyboard::instance().pressKey(key); }

bool TestDriver::type(const std::shared_ptr<TextInputView>& control, const std::string& text) {
    FAIL_IF(!control, false, "no control to type into");
    // A control that already has the focus is not asked again, so repeated calls go on typing in
    // it.
    if (!control->isFirstResponder() && !control->becomeFirstResponder()) return false;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte of a UTF-8 sequence gives its length: 0xC3 starts two bytes, 0xE2 three,
        // 0xF0 four. Splitting is by code point, so a combining mark is inserted separately from
        // its base letter.
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        Keyboard::instance().insertText(text.substr(i, length));
        i += length;
    }
    // True means the control had the focus, not that it accepted the characters: the results of
    // insertText() are not looked at.
    return true;
}

std::shared_ptr<View> TestDriver::findByName(const std::string& name) const {
    return findInWindows([&](const View& view) { return view.name() == name; });
}

// The whole text must be equal. An empty string matches the first view that displays no text.
std::shared_ptr<View> TestDriver::findByText(const std::string& text) const {
    return findInWindows([&](const View& view) { return view.displayedText() == text; });
}

std::shared_ptr<View> TestDriver::findByTag(int tag) const {
    return findInWindows([&](const View& view) { return view.tag() == tag; });
}

std::vector<std::shared_ptr<View>> TestDriver::findAllByName(const std::string& name) const {
    std::vector<std::shared_ptr<View>> found;
    std::function<void(const std::shared_ptr<View>&)> visit = [&](const std::shared_ptr<View>& view) {
        const auto& subviews = view->subviews();
        // Subviews are visited before their parent, since they lie in front of it. Unlike the
        // single searches, this one leaves out views that are not shown.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) visit(*it);
        if (view->name() == name && isShown(*view)) found.push_back(view);
    };
    auto windows = Application::instance().visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) visit(*it);
    return found;
}

std::string TestDriver::dumpTree() const {
    std::ostringstream out;
    std::function<void(const View&, int)> visit = [&](const View& view, int depth) {
        Rect f = view.frame();
        out << std::string(size_t(depth) * 2, ' ') << (view.name().empty() ? "view" : view.name()) << " (" << f.x
            << ", " << f.y << ", " << f.width << ", " << f.height << ")";
        if (view.isHidden()) out << " hidden";
        if (view.alpha() < 1) out << " alpha " << view.alpha();
        if (!view.displayedText().empty()) out << " '" << view.displayedText() << "'";
        out << "\n";
        for (auto& sub : view.subviews()) visit(*sub, depth + 1);
    };
    // Windows and subviews are listed in stored order, the reverse of the searches, and hidden
    // ones are included.
    for (auto& window : Application::instance().visibleWindows()) visit(*window, 0);
    return out.str();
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
    // The topmost ancestor has to be a window, so a detached tree counts as not shown even when
    // none of its views is hidden.
    return dynamic_cast<const Window*>(node) != nullptr;
}

Rect TestDriver::screenFrame(const View& view) {
    if (!view.superview()) return view.frame();
    // A view's top left corner in its own coordinates is its bounds origin, which scrolling moves.
    // Scrolled down by 100, the corner is (0, 100), and converting (0, 0) would miss it by that
    // distance.
    Point origin = view.convertToScreen({view.boundsOrigin().x, view.boundsOrigin().y});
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
        // The action's index is the link to its button: the second action is looked up as
        // "alert.action.1". With duplicate titles the first action is taken.
        auto button = findByName("alert.action." + std::to_string(i));
        FAIL_IF(!button, false, "the alert has no button for '%s'", title.c_str());
        return tap(button);
    }
    engine::log("TestDriver: the alert has no action '%s'", title.c_str());
    return false;
}

bool TestDriver::fillAlertField(size_t index, const std::string& text) {
    auto alert = presentedAlert();
    FAIL_IF(!alert, false, "no alert is shown");
    auto field = alert->textField(index);
    FAIL_IF(!field, false, "the alert has no text field %zu", index);
    return type(field, text);
}

void TestDriver::postDidBecomeActive() {
    NotificationCenter::defaultCenter().postNotification(kApplicationDidBecomeActiveNotification);
}

void TestDriver::postWillResignActive() {
    NotificationCenter::defaultCenter().postNotification(kApplicationWillResignActiveNotification);
}

void TestDriver::postOrientationChange() {
    NotificationCenter::defaultCenter().postNotification(kDeviceOrientationDidChangeNotification);
}

bool TestDriver::screenshot(const std::string& path) const {
    auto& app = Application::instance();
    Rect screen = app.screenBounds();
    // Points times scale gives pixels. Rounding, not truncating, keeps a product just below a
    // whole number from losing a pixel.
    int width = int(std::lround(screen.width * app.screenScale()));
    int height = int(std::lround(screen.height * app.screenScale()));
    RgbaImage image = Renderer::renderWindows(app.visibleWindows(), screen.size(), width, height);
    return Renderer::writePng(image, path);
}

} // namespace platform::ui
