#pragma once
// The overlay's floating button: a round 50-point window of its own above
// the game, with the rocket icon on the theme colour. It follows a drag,
// snaps to the nearest screen edge inside the margins of the status-bar
// orientation, slides to its hidden place at that edge 3 s after it comes to
// rest, and opens the rate panel when tapped. One per process, made by the
// first operation that needs it; making it shows it.
//
// The button holds its window rather than being one (the view layer's
// windows register themselves when made through Window::create).
//
// Threads: main thread only, except showAssistiveTouch and
// hideAssistiveTouch, which hand the whole operation (the first creation
// included) to the main queue when called from another thread.

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

namespace platform::ui {
class GestureRecognizer;
class ImageView;
class Image;
class Label;
class Timer;
class Window;
} // namespace platform::ui

namespace speed_overlay {

class AccTouch {
public:
    static AccTouch& getInstance();
    // Whether the instance exists yet (tests).
    static bool exists();
    // Drops the instance and its windows (tests: after a driver reset).
    static void resetForTesting();

    static void showAssistiveTouch();
    static void hideAssistiveTouch();
    // Frame and corner radius, the content clipped, the icon at 20 % / 60 %
    // of the new size; no snap.
    static void setFrame(platform::ui::Rect frame, double cornerRadius);

    unsigned theme() const { return theme_; }
    // Stores the theme, posts "Acc_ThemeChangeNotification" and repaints.
    void setTheme(unsigned theme);
    // 0 blue, 1 green, 2 amber, 3 orange, anything else the platform's orange.
    platform::ui::Color theme_color() const;
    static platform::ui::Color themeColor(unsigned theme);

    void showCenterVc();
    void hideCenterVc();

    // The gesture handlers and the snap (point in key-window coordinates).
    void locationChanged(platform::ui::GestureRecognizer& pan);
    void onClick(platform::ui::GestureRecognizer& tap);
    void changBoundsabovePanPoint(platform::ui::Point point);
    void changeToHiddenLocationWithPoint(platform::ui::Timer& timer);
    void cancelHiddenAndResetTimer();

    // The countdown: 10 s on the icon, then the button hides. Nothing calls it.
    void startTimeDown();
    void TimeDownWithNum(const std::string& text);

    const std::shared_ptr<platform::ui::Window>& window() const { return button_; }
    const std::shared_ptr<platform::ui::Window>& panelWindow() const { return panel_; }
    const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<platform::ui::Timer>& timer() const { return timer_; }

    AccTouch(platform::ui::Rect frame, std::shared_ptr<platform::ui::Image> image); // initWithFrame:Img:
    ~AccTouch();

private:
    std::shared_ptr<platform::ui::Window> button_;
    std::shared_ptr<platform::ui::Window> panel_;
    std::shared_ptr<platform::ui::ImageView> imageView_;
    std::shared_ptr<platform::ui::Label> timelab_;
    std::shared_ptr<platform::ui::Timer> timer_;
    unsigned theme_ = 0;
};

} // namespace speed_overlay
