/*
 * Shows text toasts and busy indicators on top of the delegate's window. Three views are built on
 * first use and then reused, so a new toast replaces the one before it in the same view. Show and
 * hide calls run on the main thread, reposting themselves when made elsewhere. Showing moves the
 * view to the top, gives it a frame measured from the text and makes it opaque; a text toast then
 * fades by animation, while an indicator stays until its hide call.
 */
#include "app/CBToast.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

namespace app {

using namespace platform::ui;

namespace {

constexpr double kFontSize = 16;
constexpr double kCornerRadius = 5;
constexpr Color kIndicatorBackground = Color::black(0.85);

// Made on first use on the main thread and kept for the process.
struct SharedViews {
    std::shared_ptr<View> indicator;
    std::shared_ptr<Label> label;
    std::shared_ptr<View> indicatorWithText;
};

SharedViews& shared() {
    static SharedViews views;
    return views;
}

std::shared_ptr<View> makeIndicatorBox() {
    auto box = View::create();
    box->setBackgroundColor(kIndicatorBackground);
    box->setClipsToBounds(true);
    box->setCornerRadius(kCornerRadius);
    // Built invisible; the show calls raise the alpha once the frame is set.
    box->setAlpha(0);
    auto indicator = ActivityIndicatorView::create(ActivityIndicatorView::Style::Large);
    indicator->setColor(Color::white());
    // Only the box is kept, so the tag is how startIndicator() and hide() find the spinner again.
    indicator->setTag(CBToast::kIndicatorTag);
    indicator->setHidesWhenStopped(true);
    box->addSubview(indicator);
    return box;
}

void setupTextLabel(Label& label) {
    label.setFontSize(kFontSize);
    label.setTextColor(Color::white());
    // Zero means no line limit. Together with wrapping by character this matches how stringText()
    // measures, so the computed height fits the text shown.
    label.setNumberOfLines(0);
    label.setTextAlignment(TextAlignment::Center);
    label.setLineBreakMode(TextWrap::Char);
    label.setClipsToBounds(true);
    label.setCornerRadius(kCornerRadius);
}

// The factor places the toast's top edge, not its middle: on a screen 800 high, "bottom" gives y =
// 680. Any other text, "center" included, gives 0.5.
double locationFactor(const std::string& location) {
    if (location == "top") return 0.15;
    if (location == "bottom") return 0.85;
    return 0.5;
}

// The text toasts' frame for the screen (the label's part only: the
// indicator-with-text view adds 60 points above it).
Rect toastFrame(const std::string& text, const std::string& location) {
    Rect screen = Application::instance().screenBounds();
    double width = CBToast::stringText(text, kFontSize, true, 40);
    double height = 40;
    // On a screen 375 wide, a one-line width of 120 is kept, with x = 127.5 and height 40. A width
    // of 520 is cut to 355 with x = 10, and the height is measured again for the wrapped text.
    if (width > screen.width - 20) {
        width = screen.width - 20;
        height = CBToast::stringText(text, kFontSize, false, screen.width - 20);
    }
    return {(screen.width - width) * 0.5, screen.height * locationFactor(location), width, height};
}

// Moves a shared view to the top of the delegate's window.
void showOnTop(const std::shared_ptr<View>& view) {
    // Adding a view places it above its siblings, so taking it out first raises it even when it is
    // already in the window.
    view->removeFromSuperview();
    auto window = Application::instance().delegateWindow();
    FAIL_IF(!window, , "no window to show a toast in");
    window->addSubview(view);
}

void startIndicator(View& box, Point center) {
    auto indicator = std::dynamic_pointer_cast<ActivityIndicatorView>(box.viewWithTag(CBToast::kIndicatorTag));
    if (!indicator) return;
    // The centre is in the box's own coordinates, so it does not depend on where the box lies on
    // the screen.
    indicator->setCenter(center);
    indicator->startAnimating();
}

void hide(const std::shared_ptr<View>& box) {
    // The hide calls pass the stored pointer directly, so hiding something never shown ends here
    // without building a view.
    if (!box) return;
    if (auto indicator = std::dynamic_pointer_cast<ActivityIndicatorView>(box->viewWithTag(CBToast::kIndicatorTag)))
        indicator->stopAnimating();
    box->setAlpha(0);
    box->removeFromSuperview();
}

// Off the main thread the call is made again on the main queue.
template <typename Call>
bool onMainThread(Call&& call) {
    // True tells the caller to go on; false means a copy of the call is queued and the caller must
    // return at once.
    if (isMainThread()) return true;
    platform::RunLoop::main().post(std::forward<Call>(call));
    return false;
}

} // namespace

std::shared_ptr<View> CBToast::currentToastView() {
    auto& views = shared();
    if (!views.indicator) views.indicator = makeIndicatorBox();
    return views.indicator;
}

std::shared_ptr<Label> CBToast::currentToastLabel() {
    auto& views = shared();
    if (!views.label) {
        views.label = Label::create();
        views.label->setBackgroundColor(Color::darkGray());
        setupTextLabel(*views.label);
        views.label->setAlpha(0);
    }
    return views.label;
}

std::shared_ptr<View> CBToast::currentToastViewLabel() {
    auto& views = shared();
    if (!views.indicatorWithText) {
        views.indicatorWithText = makeIndicatorBox();
        auto label = Label::create();
        label->setBackgroundColor(Color::clear());
        setupTextLabel(*label);
        label->setTag(kLabelTag);
        views.indicatorWithText->addSubview(label);
    }
    return views.indicatorWithText;
}

void CBToast::showToast(const std::string& text, const std::string& location, double showTime) {
    // The arguments are captured by value, because the caller's strings may be gone when the main
    // queue runs the block.
    if (!onMainThread([=] { showToast(text, location, showTime); })) return;
    auto label = currentToastLabel();
    showOnTop(label);
    label->setFrame(toastFrame(text, location));
    label->setText(text);
    // The previous toast left the shared label at alpha 0, so it has to be raised before the
    // animation lowers it again.
    label->setAlpha(1);
    // The faded label stays in the window until the next toast moves it.
    Animation::animate(showTime, [label] { label->setAlpha(0); });
}

void CBToast::showToastAction(const std::string& text) { showToast(text, "center", 2.0); }

void CBToast::showToastAction() {
    if (!onMainThread([] { showToastAction(); })) return;
    auto box = currentToastView();
    showOnTop(box);
    startIndicator(*box, {35, 35});
    Rect screen = Application::instance().screenBounds();
    // The spinner's centre of 35, 35 is the middle of this 70-point box. On a 375 x 667 screen the
    // box lands at 152.5, 298.5.
    box->setFrame({(screen.width - 70) * 0.5, (screen.height - 70) * 0.5, 70, 70});
    box->setAlpha(1);
}

void CBToast::hiddenToastAction() {
    if (!onMainThread([] { hiddenToastAction(); })) return;
    hide(shared().indicator);
}

void CBToast::showIndicatorToast(const std::string& text, const std::string& location, double showTime) {
    if (!onMainThread([=] { showIndicatorToast(text, location, showTime); })) return;
    auto box = currentToastViewLabel();
    showOnTop(box);
    Rect frame = toastFrame(text, location);
    // The extra 60 points form a band for the spinner above the text. A 120 x 40 text frame gives
    // a 120 x 100 box, with the spinner at 60, 35 and the label from y = 60 down.
    box->setFrame({frame.x, frame.y, frame.width, frame.height + 60});
    box->setAlpha(1);
    startIndicator(*box, {frame.width * 0.5, 35});
    if (auto label = std::dynamic_pointer_cast<Label>(box->viewWithTag(kLabelTag))) {
        label->setFrame({0, 60, frame.width, frame.height});
        label->setText(text);
    }
}

void CBToast::showIndicatorToastAction(const std::string& text) { showIndicatorToast(text, "center", 2.0); }

void CBToast::hiddenIndicatorToastAction() {
    if (!onMainThread([] { hiddenIndicatorToastAction(); })) return;
    hide(shared().indicatorWithText);
}

double CBToast::stringText(const std::string& text, double fontSize, bool isHeightFixed, double fixedValue) {
    // Systems before 7.0 measured nothing.
    if (platform::DeviceProfile::current().systemVersionNumber() < 7.0f) return 20;
    // One side is fixed and the other left open; the open side is returned with 20 points of
    // padding. A line measuring 100 wide gives 120.
    Size constraint = isHeightFixed ? Size{kUnbounded, fixedValue} : Size{fixedValue, kUnbounded};
    Size size = TextMeasure::boundingRect(text, fontSize, constraint, TextWrap::Char);
    return (isHeightFixed ? size.width : size.height) + 20;
}

} // namespace app
