#pragma once
// The process's one application object of the view layer: the screen size,
// the windows with their levels, the key window and the delegate's window,
// and the entry points the frame loop calls (tick, overlay compositing).
//
// Threads: main thread only.

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {

class View;
class Window;

class Application {
public:
    static Application& instance();

    // The main screen in points and its scale (pixels per point); until set,
    // those of the device profile.
    void setScreen(Size points, double scale);
    Rect screenBounds() const;
    double screenScale() const;

    // The status-bar orientation (1 portrait, 2 upside down, 3 landscape
    // left, 4 landscape right) and the bottom safe-area inset in points, from
    // the device profile until set.
    int statusBarOrientation() const;
    void setStatusBarOrientation(int orientation);
    double safeAreaBottom() const;

    // Live windows, back to front (level, then order made visible); hidden
    // ones included. The list holds them weakly.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Visible windows, back to front.
    std::vector<std::shared_ptr<Window>> visibleWindows() const;
    // The key window, as the installed implementation answers it.
    std::shared_ptr<Window> keyWindow() const;
    // The window last made key (what the default implementation answers).
    std::shared_ptr<Window> defaultKeyWindow() const { return keyWindow_.lock(); }
    // Replaces how keyWindow() answers (null: the default); returns the
    // previous implementation, so that a replacement can call through.
    using KeyWindowImplementation = std::function<std::shared_ptr<Window>()>;
    KeyWindowImplementation setKeyWindowImplementation(KeyWindowImplementation implementation);

    // The window of the application delegate (AppController's `window`);
    // held weakly, the delegate owns it. Falls back to the key window.
    void setDelegateWindow(const std::shared_ptr<Window>& window) { delegateWindow_ = window; }
    std::shared_ptr<Window> delegateWindow() const;

    // Advances the view layer's animations to the animation clock's time.
    // The frame loop calls it once per frame.
    void tick();
    // Work that runs at every tick, after the animations (a back end's event
    // pump), in the order added; the id removes it (also from inside a task).
    uint64_t addTickTask(std::function<void()> task);
    void removeTickTask(uint64_t id);

    // Draws the visible windows over a game frame of width x height RGBA
    // pixels (rows top-first, straight alpha), in place; the views whose
    // `hostsGameFrame` is set show the frame with their alpha. Returns false
    // and leaves the pixels as they were when no window is visible.
    bool renderOverlay(uint8_t* rgba, int width, int height);

    // Presses from the input sources, in screen points. The front-most
    // window whose hit test takes the point gets the press; within it, the
    // hit view and its ancestors up to the game view (a view that hosts the
    // game frame) are asked: their gesture recognizers watch the press, and
    // the first control (a view that accepts presses) gets it; an end inside
    // the control is a tap on it (touch up inside) unless a recognizer took
    // the gesture. A press that neither a control nor a recognizer takes and
    // that does not reach the game view goes up the responder chain
    // (View::touchesBegan), except in the game's own window (a window whose
    // tree hosts the game frame), where it is the game's. pressBegan
    // answers false, and the press is the game view's, when it lands on the
    // game view, on nothing else of the game's window, or on no window.
    bool pressBegan(uint64_t id, Point screenPoint);
    bool pressMoved(uint64_t id, Point screenPoint);
    bool pressEnded(uint64_t id, Point screenPoint, bool cancelled = false);
    // The control a press at this point would go to, or null.
    std::shared_ptr<View> controlAt(Point screenPoint) const;
    // Whether the last press that ended made a tap that something handled
    // (a control's tap, a recognised tap gesture) (for the test driver).
    bool lastPressHandled() const { return lastPressHandled_; }

    // Forgets every window and the key window (tests).
    void reset();

private:
    friend class Window;
    Application() = default;
    void registerWindow(const std::shared_ptr<Window>& window);
    void orderFront(Window& window);
    void makeKey(const std::shared_ptr<Window>& window);

    bool screenSet_ = false;
    Size screen_;
    double scale_ = 0;
    uint64_t nextOrderStamp_ = 1;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::weak_ptr<Window> delegateWindow_;
    struct Press;
    std::map<uint64_t, std::shared_ptr<Press>> presses_;
    bool lastPressHandled_ = false;
    int orientation_ = 0; // 0: the profile's
    KeyWindowImplementation keyWindowImplementation_;
    std::map<uint64_t, std::function<void()>> tickTasks_;
    uint64_t nextTickTask_ = 1;
};

} // namespace platform::ui
