/*
 * Small helpers for frames, colours, buttons, bar items and timers, each working on the object
 * passed in or returning a new one; none keeps state of its own. The frame setters read the frame,
 * change one part and write it back. The button helpers move image and title by edge insets, and
 * the timer helpers pause and resume by moving the fire date.
 */
#include "sdk/gamebox/ui/ViewExtensions.h"

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Storyboard.h"

namespace sdk::gamebox {

using namespace platform::ui;

void UIViewExtension::setX(View& v, double x) {
    Rect f = v.frame();
    f.x = x;
    v.setFrame(f);
}
void UIViewExtension::setY(View& v, double y) {
    Rect f = v.frame();
    f.y = y;
    v.setFrame(f);
}
void UIViewExtension::setWidth(View& v, double width) {
    Rect f = v.frame();
    f.width = width;
    v.setFrame(f);
}
void UIViewExtension::setHeight(View& v, double height) {
    Rect f = v.frame();
    f.height = height;
    v.setFrame(f);
}
void UIViewExtension::setSize(View& v, Size size) {
    Rect f = v.frame();
    v.setFrame({f.x, f.y, size.width, size.height});
}
void UIViewExtension::setOrigin(View& v, Point origin) {
    Rect f = v.frame();
    v.setFrame({origin.x, origin.y, f.width, f.height});
}
// Moves the view through its centre, so the size stays as it is and the other coordinate is read
// back first.
void UIViewExtension::setCenterX(View& v, double x) { v.setCenter({x, v.center().y}); }
void UIViewExtension::setCenterY(View& v, double y) { v.setCenter({v.center().x, y}); }

void UIViewExtension::setLayerBorderWidth(View& v, double width, Color color) {
    v.setBorderWidth(width);
    v.setBorderColor(color);
}

void UIViewExtension::setLayerCornerRadius(View& v, double radius) {
    v.setCornerRadius(radius);
    // Clipping makes subviews follow the rounded corners too.
    v.setClipsToBounds(true);
}

std::shared_ptr<View> UIViewExtension::ViewFromXib(const std::string& className) { return Nib::load(className); }

double UIViewLabelHeight::getLabelHeightByWidth(double width, const std::string& title, double font) {
    // The height of 0 is only a start: with no line limit, sizeToFit wraps the text at the given
    // width and sets the height it needs.
    auto label = Label::create({0, 0, width, 0});
    label->setText(title);
    label->setFontSize(font);
    label->setNumberOfLines(0);
    label->sizeToFit();
    return label->frame().height;
}

Color UIColorXTExtention::fromHexValue(uint64_t value) {
    uint64_t a = (value >> 24) & 0xFF;
    // An alpha byte of 0 counts as not given: 0xFF8000 is opaque, 0x80FF8000 has an alpha of about
    // 0.5. A fully transparent colour needs the overload with an explicit alpha.
    return fromHexValue(value, a ? double(float(a) / 255.0f) : 1.0);
}

Color UIColorXTExtention::fromHexValue(uint64_t value, double alpha) {
    // Takes one byte and scales it to 0 to 1: 0xFF8000 gives 1, about 0.502 and 0. Higher bits are
    // masked off, so the alpha byte does not leak into red.
    auto channel = [value](int shift) { return double(float((value >> shift) & 0xFF) / 255.0f); };
    return {channel(16), channel(8), channel(0), alpha};
}

Color UIColorXTExtention::fromShortHexValue(uint64_t value, double alpha) {
    // One hex digit per channel, divided by 15 so that F gives exactly 1: 0xF80 becomes 1, about
    // 0.533 and 0.
    auto channel = [value](int shift) { return double(float((value >> shift) & 0xF) / 15.0f); };
    return {channel(8), channel(4), channel(0), alpha};
}

std::shared_ptr<Image> UIButtonFillColor::imageWithColor(Color color) { return Image::fromColor(color, {1, 1}); }

void UIButtonFillColor::setBackgroundColor(Button& button, Color color, ControlState state) {
    button.setBackgroundImage(imageWithColor(color), state);
}

// Shifts image and title from their default places, image left of title, to the chosen side with a
// gap of s. The sizes are read when this is called, so it has to run again after the image, title
// or font changes.
void UIButtonOVImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(Button& button, unsigned style, double s) {
    Rect image = button.imageFrame();
    double iw = image.width, ih = image.height;
    Size title = button.titleIntrinsicSize();
    double lw = title.width, lh = title.height;
    EdgeInsets titleInsets, imageInsets;
    switch (style) {
    case ImageTop:
        // Each part cancels the width of the other, so that both centre on the same axis. With a
        // 20 x 20 image, a 40 x 16 title and s 10, the title gets {0, -20, -25, 0} and the image
        // {-21, 0, 0, -40}.
        titleInsets = {0, -iw, -ih - s / 2, 0};
        imageInsets = {-lh - s / 2, 0, 0, -lw};
        break;
    case ImageLeft:
        // The order stays, so each part only moves by half the gap. The equal and opposite pairs
        // shift a part without changing the room it has.
        titleInsets = {0, s / 2, 0, -s / 2};
        imageInsets = {0, -s / 2, 0, s / 2};
        break;
    case ImageBottom:
        titleInsets = {-ih - s / 2, -iw, 0, 0};
        imageInsets = {0, 0, -lh - s / 2, -lw};
        break;
    case ImageRight:
        // The two swap places: the title moves left by the image's width and the image right by
        // the title's, each with half the gap added.
        titleInsets = {0, -iw - s / 2, 0, iw + s / 2};
        imageInsets = {0, lw + s / 2, 0, -lw - s / 2};
        break;
    default: break; // both cleared
    }
    button.setTitleEdgeInsets(titleInsets);
    button.setImageEdgeInsets(imageInsets);
}

void REZImageTitleBtn::awakeFromNib() {
    Rect image = imageFrame();
    Size title = titleIntrinsicSize();
    // The same insets as ImageTop with a spacing of 10. They are set once on loading, so a title
    // changed later keeps the old offsets.
    setTitleEdgeInsets({0, -image.width, -image.height - 5, 0});
    setImageEdgeInsets({-title.height - 5, 0, 0, -title.width});
}

std::shared_ptr<BarButtonItem> UIBarButtonItemExtension::itemWithTarget(std::function<void()> action,
                                                                        const std::string& image,
                                                                        const std::string& highImage, Size size) {
    auto button = Button::create();
    std::string bundle = NSStringURLEncode::applicationBundlePath();
    auto normal = Image::named(image, bundle);
    button->setBackgroundImage(normal, ControlState::Normal);
    button->setBackgroundImage(Image::named(highImage, bundle), ControlState::Highlighted);
    if (action) button->addTarget([action](Button&) { action(); });
    Size own = normal ? normal->size() : Size{};
    // The width alone decides: at 0 the image's own size is used, even if a height was given;
    // otherwise both values are taken as passed. With no size and no image the button is empty.
    button->setFrame({0, 0, size.width != 0 ? size.width : own.width, size.width != 0 ? size.height : own.height});
    return BarButtonItem::withCustomView(button);
}

void NSTimerOVAddition::pause(Timer& timer) {
    // The timer stays scheduled and valid, only with a date it will not reach, so it can be
    // resumed. An invalidated timer cannot come back, hence the check here and in both resume
    // methods.
    if (timer.isValid()) timer.setFireDate(Timer::distantFuture());
}

void NSTimerOVAddition::resume(Timer& timer) {
    // Due at once, whereas resumeWithTimeInterval waits the given seconds before the first firing.
    if (timer.isValid()) timer.setFireDate(mainLoopNow());
}

void NSTimerOVAddition::resumeWithTimeInterval(Timer& timer, double seconds) {
    if (timer.isValid()) timer.setFireDate(mainLoopNow() + seconds);
}

std::shared_ptr<Timer> NSTimerOVAddition::wy_scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                                           Timer::Callback block) {
    return Timer::scheduled(interval, repeats, std::move(block));
}

} // namespace sdk::gamebox
