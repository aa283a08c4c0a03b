#pragma once
// The small extensions the game-box screens share: frame accessors, colour
// and image makers, a pausable timer, label measuring, border and corner
// setters, views from interface files, a button's image placed against its
// title and the bar item maker; the SDK bundle's paths come with them from
// the game-box shared module (NSStringURLEncode). Each group is named after the
// extension it stands for.
//
// Threads: main thread only.

#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sdk::gamebox {

struct UIViewExtension {
    using View = platform::ui::View;
    static double x(const View& v) { return v.frame().x; }
    static double y(const View& v) { return v.frame().y; }
    static double width(const View& v) { return v.frame().width; }
    static double height(const View& v) { return v.frame().height; }
    static platform::ui::Size size(const View& v) { return v.frame().size(); }
    static platform::ui::Point origin(const View& v) { return v.frame().origin(); }
    static double centerX(const View& v) { return v.center().x; }
    static double centerY(const View& v) { return v.center().y; }
    static void setX(View& v, double x);
    static void setY(View& v, double y);
    static void setWidth(View& v, double width);
    static void setHeight(View& v, double height);
    static void setSize(View& v, platform::ui::Size size);
    static void setOrigin(View& v, platform::ui::Point origin);
    static void setCenterX(View& v, double x);
    static void setCenterY(View& v, double y);
    static void setLayerBorderWidth(View& v, double width, platform::ui::Color color);
    static void setLayerCornerRadius(View& v, double radius);
    // The last top-level view of the interface file named after the class,
    // from the SDK bundle; null when there is none.
    static std::shared_ptr<View> ViewFromXib(const std::string& className);
};

struct UIViewLabelHeight {
    // The height of a label (0, 0, width, 0) with the text in the system font
    // of `font` points, any number of lines, sized to fit.
    static double getLabelHeightByWidth(double width, const std::string& title, double font);
};

struct UIColorXTExtention {
    // 0xAARRGGBB: alpha AA / 255 when AA is not 0, else 1.
    static platform::ui::Color fromHexValue(uint64_t value);
    static platform::ui::Color fromHexValue(uint64_t value, double alpha);
    // 0xRGB, each digit / 15.
    static platform::ui::Color fromShortHexValue(uint64_t value, double alpha = 1.0);
};

struct CALayerOVColor {
    static platform::ui::Color borderUIColor(const platform::ui::View& v) { return v.borderColor(); }
    static void setBorderUIColor(platform::ui::View& v, platform::ui::Color color) { v.setBorderColor(color); }
};

struct UIButtonFillColor {
    static std::shared_ptr<platform::ui::Image> imageWithColor(platform::ui::Color color);
    static void setBackgroundColor(platform::ui::Button& button, platform::ui::Color color,
                                   platform::ui::ControlState state);
};

struct UIButtonOVImageTitleSpacing {
    enum Style : unsigned { ImageTop = 0, ImageLeft = 1, ImageBottom = 2, ImageRight = 3 };
    static void layoutButtonWithEdgeInsetsStyle(platform::ui::Button& button, unsigned style, double space);
};

// A button whose image sits 5 points above its title once loaded from an
// interface file (awakeFromNib).
class REZImageTitleBtn : public platform::ui::Button {
public:
    explicit REZImageTitleBtn(platform::ui::Rect frame = {}) : Button(frame) {}
    void awakeFromNib();
};

struct UIBarButtonItemExtension {
    // A custom button (background images for normal and highlighted) calling
    // `action` on touch-up-inside, sized `size`, or its background image's
    // size when size.width is 0, as a bar item's custom view.
    static std::shared_ptr<platform::ui::BarButtonItem> itemWithTarget(std::function<void()> action,
                                                                       const std::string& image,
                                                                       const std::string& highImage,
                                                                       platform::ui::Size size);
};

struct NSTimerOVAddition {
    static void pause(platform::ui::Timer& timer);
    static void resume(platform::ui::Timer& timer);
    static void resumeWithTimeInterval(platform::ui::Timer& timer, double seconds);
    // The timer keeps a copy of the callback and nothing of its caller.
    static std::shared_ptr<platform::ui::Timer> wy_scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                                                 platform::ui::Timer::Callback block);
};

// NSStringURLEncode (the bundle's paths among its utilities): sdk/gamebox/shared/NSStringURLEncode.h


} // namespace sdk::gamebox
