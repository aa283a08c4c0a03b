/*
 * Runs the floating button from creation to teardown. A drag or tap ends in
 * changBoundsabovePanPoint, which picks an edge, animates the button there and then starts a
 * one-shot timer; when that fires, changeToHiddenLocationWithPoint slides the button on to its
 * hidden place. A tap also opens the panel in a second window. Callbacks capture the raw instance
 * pointer, so the destructor cancels the timer and delayed calls, and animation completions first
 * compare that pointer with the current instance.
 */
#include "speed-overlay/AccTouch.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "speed-overlay/AccController.h"
#include "speed-overlay/AccTool.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace speed_overlay {

using namespace platform::ui;

namespace {

std::unique_ptr<AccTouch>& instance() {
    // A pointer rather than a plain static object, so that resetForTesting can empty it and the
    // next getInstance builds a fresh button.
    static std::unique_ptr<AccTouch> touch;
    return touch;
}

// Shown above the windows of its level without taking the key from the
// game's window.
void showWithoutKey(Window& window) {
    // Must be read before makeKeyAndVisible, which changes the key window. If the button's window
    // was already the key one, there is nothing to hand back.
    std::shared_ptr<Window> previous = Application::instance().defaultKeyWindow();
    window.makeKeyAndVisible();
    if (previous && previous.get() != &window) previous->makeKeyWindow();
}

void makeVisible() {
    AccTouch& touch = AccTouch::getInstance();
    showWithoutKey(*touch.window());
}

void makeHidden() { AccTouch::getInstance().window()->setHidden(true); }

} // namespace

AccTouch& AccTouch::getInstance() {
    auto& touch = instance();
    if (!touch) {
        double height = Application::instance().screenBounds().height;
        // Starts at the left edge, a third of the way down: on a screen 900 high the top is at
        // 300.
        touch = std::make_unique<AccTouch>(Rect{0, height / 3, 50, 50}, AccTool::share().float_icon());
        // Snapped only once the instance is reachable: the snap's timer finds it.
        touch->changBoundsabovePanPoint(touch->button_->frame().origin());
        showWithoutKey(*touch->button_);
    }
    return *touch;
}

bool AccTouch::exists() { return instance() != nullptr; }

void AccTouch::resetForTesting() { instance().reset(); }

AccTouch::AccTouch(Rect frame, std::shared_ptr<Image> image) {
    button_ = Window::create(frame);
    button_->setClassName("AccTouch");
    button_->setBackgroundColor(theme_color());
    // The level is copied once, at creation; a later key window with another level does not change
    // it.
    if (auto key = Application::instance().keyWindow()) button_->setWindowLevel(key->windowLevel());
    button_->setCornerRadius(frame.height * 0.5);
    button_->setClipsToBounds(true);

    auto pan = PanGestureRecognizer::create([this](GestureRecognizer& g) { locationChanged(g); });
    pan->setDelaysTouchesBegan(true);
    button_->addGestureRecognizer(pan);
    button_->addGestureRecognizer(TapGestureRecognizer::create([this](GestureRecognizer& g) { onClick(g); }));

    auto root = std::make_shared<ViewController>();
    button_->setRootViewController(root);
    // A fifth of the size as margin and three fifths as side keep the icon centred: for 50 points,
    // 10 and 30. setFrame repeats these factors, so change both together.
    imageView_ = ImageView::create({0.2 * frame.width, 0.2 * frame.height, 0.6 * frame.width, 0.6 * frame.height},
                                   std::move(image));
    root->view()->addSubview(imageView_);
}

AccTouch::~AccTouch() {
    // The timer and the countdown both call back into this object, so they are stopped before its
    // members go away.
    cancelHiddenAndResetTimer();
    DelayedCalls::cancel(this);
    if (panel_) panel_->setHidden(true);
    button_->setHidden(true);
}

void AccTouch::showAssistiveTouch() {
    if (!isMainThread()) return MainQueue::async([] { makeVisible(); });
    // On the main thread the instance exists when the call returns, but its visibility changes
    // only when the queued block runs.
    getInstance();
    MainQueue::async([] { makeVisible(); });
}

void AccTouch::hideAssistiveTouch() {
    if (!isMainThread()) return MainQueue::async([] { makeHidden(); });
    // If this is the first use, creation shows the button, and the queued block then hides it.
    getInstance();
    MainQueue::async([] { makeHidden(); });
}

void AccTouch::setFrame(Rect frame, double cornerRadius) {
    AccTouch& touch = getInstance();
    touch.button_->setFrame(frame);
    touch.button_->setCornerRadius(cornerRadius);
    touch.button_->setClipsToBounds(true);
    touch.imageView_->setFrame({0.2 * frame.width, 0.2 * frame.height, 0.6 * frame.width, 0.6 * frame.height});
}

Color AccTouch::themeColor(unsigned theme) {
    switch (theme) {
    case 0: return {73 / 255.0, 155 / 255.0, 248 / 255.0, 1};
    case 1: return {0, 175 / 255.0, 102 / 255.0, 1};
    case 2: return {1, 192 / 255.0, 0, 1};
    case 3: return {1, 146 / 255.0, 50 / 255.0, 1};
    default: return {1, 0.5, 0, 1}; // the platform's standard orange
    }
}

Color AccTouch::theme_color() const { return themeColor(theme_); }

void AccTouch::setTheme(unsigned theme) {
    // Stored before the notification is posted, so an observer that reads theme_color() already
    // gets the new colour.
    theme_ = theme;
    platform::NotificationCenter::defaultCenter().postNotification("Acc_ThemeChangeNotification");
    button_->setBackgroundColor(theme_color());
}

void AccTouch::showCenterVc() {
    auto controller = std::make_shared<AccController>();
    auto navigation = NavigationController::create(controller);
    navigation->setNavigationBarHidden(true);
    navigation->view()->setBackgroundColor(Color::clear());
    auto window = Window::create(Application::instance().screenBounds());
    window->setClassName("AccPanelWindow");
    window->setWindowLevel(button_->windowLevel());
    window->setBackgroundColor(Color::black(0.3));
    window->setRootViewController(navigation);
    // Unlike the button, the panel does take the key. The old panel, if there is one, is hidden
    // only after the new one is up, and is then released by the assignment.
    window->makeKeyAndVisible();
    if (panel_) panel_->setHidden(true);
    panel_ = std::move(window);
}

void AccTouch::hideCenterVc() {
    if (panel_) panel_->setHidden(true);
    panel_.reset();
}

void AccTouch::locationChanged(GestureRecognizer& pan) {
    std::shared_ptr<Window> key = Application::instance().keyWindow();
    Point location = pan.locationInView(key.get());
    if (pan.state() == GestureRecognizer::State::Changed) button_->setCenter(location);
    else if (pan.state() == GestureRecognizer::State::Ended) changBoundsabovePanPoint(location);
}

void AccTouch::onClick(GestureRecognizer&) {
    changBoundsabovePanPoint(button_->center());
    showCenterVc();
}

// Example: orientation 1, a 414 x 896 screen, r = 25 and a release at (300, 400). The nearest edge
// is the right one, 114 away, so x becomes 414 and is lowered to 389, where the whole button is
// visible. The hidden x is 414, which leaves half of it on screen.
void AccTouch::changBoundsabovePanPoint(Point point) {
    // A hide still pending from an earlier snap would otherwise pull the button away from its new
    // place.
    cancelHiddenAndResetTimer();
    Application& application = Application::instance();
    const double W = application.screenBounds().width, H = application.screenBounds().height;
    const double r = button_->frame().width / 2;
    const int o = application.statusBarOrientation();
    const double longSide = (o == 1 || o == 2) ? H : W;
    const bool tall = longSide == 812 || longSide == 896;
    const double S = tall ? 44 : 20, B = tall ? 34 : 0;

    double x = point.x, y = point.y;
    double hiddenX = point.x, hiddenY = point.y;
    const double dx = std::min(point.x, W - point.x), dy = std::min(point.y, H - point.y);
    // A tie between the two distances goes to the left or right edge.
    const bool side = dx <= dy;
    if (side) x = point.x < W - point.x ? 0 : W;
    else y = point.y < H - point.y ? 0 : H;

    if (o >= 1 && o <= 4) {
        struct Margins {
            double xFrom, xTo, yFrom, yTo;
        };
        // One row per orientation, 1 to 4. S is applied at the top, bottom, left and right in
        // turn; B lies opposite S in the first two rows and is not used in the others.
        const Margins m[] = {{r, W - r, S + r, H - B - r},
                             {r, W - r, B + r, H - S - r},
                             {S + r, W - r, r, H - r},
                             {r, W - S - r, r, H - r}};
        const Margins& k = m[o - 1];
        // Raised first, then lowered: the upper bound wins an empty range.
        x = std::min(std::max(x, k.xFrom), k.xTo);
        y = std::min(std::max(y, k.yFrom), k.yTo);
        // The exact comparisons below work because x and y were clamped to bounds computed from
        // the same expressions. Change a margin in the table and its comparison must change too.
        if (side) {
            switch (o) {
            case 1:
            case 2: hiddenX = x == r ? 0 : W; break;
            case 3: hiddenX = x == S + r ? S : W; break;
            default: hiddenX = x == r ? 0 : W - S; break;
            }
        } else {
            switch (o) {
            case 1: hiddenY = y == S + r ? S : H - B; break;
            case 2: hiddenY = y == B + r ? B : H - S; break;
            default: hiddenY = y == r ? 0 : H; break;
            }
        }
    }

    Animation::animate(
        0.2, [this, x, y] { button_->setCenter({x, y}); },
        [this, hiddenX, hiddenY](bool) {
            // The completion can run after the instance was dropped, so the pointer is compared
            // before any member is touched.
            if (instance().get() != this) return;
            timer_ = Timer::scheduled(
                3.0, false, [this](Timer& timer) { changeToHiddenLocationWithPoint(timer); },
                std::map<std::string, double>{{"x", hiddenX}, {"y", hiddenY}});
        });
}

void AccTouch::changeToHiddenLocationWithPoint(Timer& timer) {
    // The pointer form of any_cast gives null for another type instead of throwing. The keys x and
    // y must both be present, since at() throws on a missing one.
    const auto* info = std::any_cast<std::map<std::string, double>>(&timer.userInfo());
    if (!info) return;
    float x = float(info->at("x")), y = float(info->at("y"));
    Animation::animate(
        0.5, [this, x, y] { button_->setCenter({x, y}); },
        [this](bool) {
            if (instance().get() == this) cancelHiddenAndResetTimer();
        });
}

void AccTouch::cancelHiddenAndResetTimer() {
    // Invalidated before release, because dropping this reference alone need not stop a scheduled
    // timer.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void AccTouch::startTimeDown() {
    timelab_ = Label::create(imageView_->frame());
    imageView_->addSubview(timelab_);
    TimeDownWithNum("10");
}

void AccTouch::TimeDownWithNum(const std::string& text) {
    // Text that does not start with a number parses as 0 and ends the countdown at once. From "10"
    // the label shows 10 down to 1, and the call with "0" comes after ten seconds.
    long value = strtol(text.c_str(), nullptr, 10);
    if (value > 0) {
        if (timelab_) timelab_->setText(text);
        // Registered under this object, which is how the destructor's cancel finds it.
        DelayedCalls::perform(this, 1.0, [this, value] { TimeDownWithNum(std::to_string(value - 1)); });
        return;
    }
    if (timelab_) timelab_->removeFromSuperview();
    hideAssistiveTouch();
}

} // namespace speed_overlay
