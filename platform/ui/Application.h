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

    // Live windows, bottom to top (level, then order made visible); hidden ones included.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Visible windows, bottom to top.
    std::vector<std::shared_ptr<Window>> visibleWindows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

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

    // Presses from the input sources, in screen points. A press whose hit
    // view is a control of the view layer (a view that accepts presses, not
    // under the game view) belongs to the view layer: pressBegan answers true
    // and that press's moves and end go to the control too; an end inside
    // the control is a tap on it (touch up inside). Otherwise false, and the
    // press is the game view's.
    bool pressBegan(uint64_t id, Point screenPoint);
    bool pressMoved(uint64_t id, Point screenPoint);
    bool pressEnded(uint64_t id, Point screenPoint, bool cancelled = false);
    // The control a press at this point would go to, or null.
    std::shared_ptr<View> controlAt(Point screenPoint) const;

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
    std::map<uint64_t, std::weak_ptr<View>> presses_; // press id -> its control
    std::map<uint64_t, std::function<void()>> tickTasks_;
    uint64_t nextTickTask_ = 1;
};

} // namespace platform::ui
