/*
 * Builds the rate panel and keeps its slider, drawn track and label in step with the rate held by
 * AccTool. The plus and minus buttons and the slider write a new rate to that shared tool first
 * and redraw afterwards, because the label reads the rate back from it. Theme and rotation
 * notifications recolour the views and recentre the card. Closing the panel goes through AccTouch,
 * which also supplies the theme colour.
 */
#include "speed-overlay/AccController.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"
#include "speed-overlay/AccTool.h"
#include "speed-overlay/AccTouch.h"

#include <cstdio>

namespace speed_overlay {

using namespace platform::ui;

namespace {

constexpr const char* kWarning =
    "建议单机或卡牌游戏使用，其他类型会存在违反游戏规则的风险，请玩家自行承担结果（因手机权限问题，部分手机无法正常加速）";

// Colour channels are given as 0 to 255 and scaled to 0 to 1; alpha is already 0 to 1.
Color rgb(double r, double g, double b, double a = 1) { return {r / 255, g / 255, b / 255, a}; }

// The corner radius of 17.5 is half of the 35-point side used by the callers, which makes the
// button a circle.
std::shared_ptr<Button> roundButton(Rect frame, const std::string& title) {
    auto button = Button::create(frame);
    button->setTitle(title);
    button->setFontSize(10);
    button->setFontWeight(FontWeight::Bold);
    button->setTitleColor(Color::black());
    button->setBackgroundColor(rgb(245, 247, 250));
    button->setCornerRadius(17.5);
    button->setClipsToBounds(true);
    return button;
}

} // namespace

AccController::~AccController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The tokens are set in viewDidLoad, so a controller whose view never loaded has nothing to
    // remove.
    if (rotation_) center.removeObserver(rotation_);
    if (theme_) center.removeObserver(theme_);
}

void AccController::viewDidLoad() {
    view()->setBackgroundColor(Color::clear());
    // The views must exist before the next two calls, which skip any view they do not find and
    // would leave the panel without colours or values.
    setupUI();
    changeTheme();
    updateViewsShow();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers hold the controller weakly. A strong capture would keep it alive through the
    // notification centre, and the destructor that removes them would not run.
    std::weak_ptr<ViewController> weak = weak_from_this();
    rotation_ = center.addObserver(platform::kDeviceOrientationDidChangeNotification, [weak](const auto&) {
        if (auto self = std::static_pointer_cast<AccController>(weak.lock())) self->changeRotate();
    });
    theme_ = center.addObserver("Acc_ThemeChangeNotification", [weak](const auto&) {
        if (auto self = std::static_pointer_cast<AccController>(weak.lock())) self->changeTheme();
    });
}

void AccController::setupUI() {
    std::shared_ptr<View> root = view();
    Rect screen = Application::instance().screenBounds();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<AccController>(weak.lock()); };

    // Covers the whole screen and is added first, so it lies under the card and the close button
    // and receives taps beside them.
    auto closingArea = Button::create(screen);
    closingArea->setBackgroundColor(Color::clear());
    closingArea->setTouchUpInsideTarget([self](Button&) {
        if (auto c = self()) c->topBtnClick();
    });
    root->addSubview(closingArea);
    closingArea_ = closingArea;

    // The root may have no size yet while loading; the screen's bounds then serve for centring the
    // card.
    Rect area = root->bounds().width > 0 ? root->bounds() : screen;
    auto card = View::create({0, 0, 315, 140});
    card->setCenter(area.center());
    card->setBackgroundColor(Color::white());
    card->setCornerRadius(5);
    card->setClipsToBounds(true);
    card->setName("AccCard");
    root->addSubview(card);
    operationView_ = card;

    auto down = roundButton({10, 20, 35, 35}, "－\n减速");
    down->setTouchUpInsideTarget([self](Button&) {
        if (auto c = self()) c->downBtnClick();
    });
    card->addSubview(down);
    downBtn_ = down;

    auto track = View::create({55, 25, 160, 25});
    track->setBackgroundColor({0.9, 0.9, 0.9, 1});
    track->setCornerRadius(12.5);
    track->setClipsToBounds(true);
    card->addSubview(track);
    sliderBackView_ = track;

    auto fill = View::create({0, 0, 25, 25});
    fill->setBackgroundColor({0, 0, 1, 1});
    fill->setCornerRadius(12.5);
    fill->setClipsToBounds(true);
    track->addSubview(fill);
    sliderMoveView_ = fill;

    auto knob = View::create({2.5, 2.5, 20, 20});
    knob->setBackgroundColor(Color::white(0.8));
    knob->setCornerRadius(10);
    knob->setClipsToBounds(true);
    auto dot = View::create({5, 5, 10, 10});
    dot->setBackgroundColor(Color::white());
    dot->setCornerRadius(5);
    knob->addSubview(dot);
    track->addSubview(knob);
    sliderIconView_ = knob;

    // All the slider's own parts are clear: it only takes the touches, while the fill and knob
    // beneath it show the value. It is added to the track last so that it lies on top of them.
    auto slider = Slider::create({2.5, -0.5, 155, 25});
    slider->setMinimumTrackTintColor(Color::clear());
    slider->setMaximumTrackTintColor(Color::clear());
    slider->setThumbTintColor(Color::clear());
    slider->setRange(0, 1);
    slider->setValueChangedAction([self](Slider& s) {
        if (auto c = self()) c->sliderChanged(s);
    });
    track->addSubview(slider);
    slider_ = slider;

    auto label = Label::create({0, 0, 100, 25});
    // The track's frame is in the card's coordinates, the same as the label's, because both are
    // subviews of the card.
    label->setCenter(track->frame().center());
    label->setTextAlignment(TextAlignment::Center);
    label->setFontSize(12);
    label->setTextColor(Color::black());
    // The label lies over the slider, so it must let touches through or the middle of the track
    // could not be dragged.
    label->setUserInteractionEnabled(false);
    card->addSubview(label);
    numLab_ = label;

    auto add = roundButton({225, 20, 35, 35}, "＋\n加速");
    add->setTouchUpInsideTarget([self](Button&) {
        if (auto c = self()) c->addBtnClick();
    });
    card->addSubview(add);
    addBtn_ = add;

    auto go = Button::create({270, 20, 35, 35});
    go->setBackgroundColor({1, 0, 0, 1}); // the platform's red
    go->setCornerRadius(17.5);
    go->setClipsToBounds(true);
    go->setTitle("开始", ControlState::Normal);
    go->setTitle("暂停", ControlState::Selected);
    go->setTitleColor(Color::white(), ControlState::Normal);
    go->setTitleColor(Color::white(), ControlState::Selected);
    go->setFontSize(12);
    // Taken from the tool, so a panel opened while the rate is already running starts with the
    // pause title.
    go->setSelected(AccTool::share().do_rating());
    go->setTouchUpInsideTarget([self](Button& b) {
        if (auto c = self()) c->goBtnClick(b);
    });
    card->addSubview(go);
    goBtn_ = go;

    Rect c = card->frame();
    // Centred on the card's top right corner, half outside it. It belongs to the root view because
    // the card clips its subviews and would cut it off.
    auto close = Button::create({c.x + c.width - 10, c.y - 10, 20, 20});
    close->setImage(closeImage());
    close->setTouchUpInsideTarget([self](Button&) {
        if (auto ctl = self()) ctl->closeClick();
    });
    root->addSubview(close);
    closeBtn_ = close;

    auto warning = Label::create({15, 75, 285, 50});
    warning->setFontSize(12);
    warning->setTextColor(rgb(102, 102, 102));
    warning->setNumberOfLines(0);
    warning->setText(kWarning);
    card->addSubview(warning);
}

// `value` is the slider position from 0 to 1. The fill grows from 25 to the track's full 160
// points and the knob moves by the same 135: at 0.5 the fill is 92.5 wide and the knob's x is 70.
// The label shows the tool's rate rounded to a whole number, not `value`, so the rate must be set
// before this call.
void AccController::showValue(double value) {
    if (auto fill = sliderMoveView()) fill->setFrame({0, 0, 25 + 135 * value, 25});
    if (auto knob = sliderIconView()) knob->setFrame({2.5 + 135 * value, 2.5, 20, 20});
    if (auto label = numLab()) {
        char text[64];
        snprintf(text, sizeof text, "X %.f", double(AccTool::share().rate()));
        label->setText(text);
    }
}

void AccController::updateViewsShow() {
    AccTool& tool = AccTool::share();
    float rate = tool.rate();
    // Rate 1 is drawn at the far left instead of at 1 / max. Other rates are a share of the
    // maximum: 5 of 10 gives 0.5.
    float value = rate == 1.0f ? 0.0f : rate / float(tool.max());
    if (auto s = slider()) s->setValue(value);
    showValue(value);
}

void AccController::sliderChanged(Slider& slider) {
    AccTool& tool = AccTool::share();
    float rate = float(tool.max()) * float(slider.value());
    // Positions below 1 / max are raised to rate 1: with a maximum of 10, position 0.05 gives 0.5
    // and so 1. The knob still stays under the finger, since the slider's own value is drawn.
    tool.setRate(rate > 1.0f ? rate : 1.0f);
    showValue(float(slider.value()));
}

void AccController::addBtnClick() {
    engine::log("点击加");
    AccTool& tool = AccTool::share();
    double r = tool.rate();
    double next = r;
    // The steps widen with the rate: 9 goes to 10, 10 to 15, 30 to 50 and 50 to 100. Each band
    // ends one below a round number so that the round number itself takes the larger step.
    if (r >= 0 && r <= 9) next = r + 1;
    else if (r > 9 && r <= 29) next = r + 5;
    else if (r > 29 && r <= 49) next = r + 20;
    else if (r > 49) next = r + 50;
    // Limits the result to the maximum, and also brings down a rate that was above it: 60 with a
    // maximum of 20 becomes 20.
    if (next >= double(tool.max())) next = double(tool.max());
    tool.setRate(float(next));
    updateViewsShow();
}

void AccController::downBtnClick() {
    engine::log("点击减");
    AccTool& tool = AccTool::share();
    double r = tool.rate();
    double next = r;
    // The bands include their upper ends, so 10 goes to 9, 30 to 25 and 50 to 40. This is not the
    // exact reverse of adding, which goes from 30 straight to 50.
    if (r >= 0 && r <= 10) next = r - 1;
    else if (r > 10 && r <= 30) next = r - 5;
    else if (r > 30 && r <= 50) next = r - 10;
    else if (r > 50) next = r - 50;
    // The large steps can pass below the normal rate, as 50.5 would give 0.5; 1 is the floor.
    if (next <= 1) next = 1;
    tool.setRate(float(next));
    updateViewsShow();
}

void AccController::goBtnClick(Button& button) {
    // The selected state is flipped first and then passed on, so the title and the tool's running
    // flag agree after a tap.
    button.setSelected(!button.isSelected());
    AccTool::share().setDo_rating(button.isSelected());
}

void AccController::changeTheme() {
    // getInstance() would create the floating button, and thereby show it, merely to ask for a
    // colour; without one, theme 0 is used.
    Color c = AccTouch::exists() ? AccTouch::getInstance().theme_color() : AccTouch::themeColor(0);
    if (auto track = sliderBackView()) track->setBackgroundColor({c.r, c.g, c.b, 0.2});
    if (auto fill = sliderMoveView()) fill->setBackgroundColor(c);
    if (auto down = downBtn()) down->setTitleColor(c, ControlState::Normal);
    if (auto add = addBtn()) add->setTitleColor(c, ControlState::Normal);
}

void AccController::changeRotate() {
    if (auto card = operationView()) card->setCenter(view()->bounds().center());
}

// A tap beside the card also brings the floating button back, whereas closeClick() only hides the
// panel.
void AccController::topBtnClick() {
    AccTouch::getInstance().hideCenterVc();
    AccTouch::showAssistiveTouch();
}

void AccController::closeClick() { AccTouch::getInstance().hideCenterVc(); }

std::shared_ptr<Image> AccController::closeImage() { return AccTool::stringToImage(AccTool::closeIconText()); }

} // namespace speed_overlay
