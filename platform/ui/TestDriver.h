#pragma once
// Drives the view layer as a user and a clock would, for tests: taps and
// drags at screen points through the same press routing as real input
// (Application::pressBegan...), types, finds views by name, text or tag,
// moves virtual time (the animation clock and a run loop on the same manual
// clock, which is the view layer's main loop while the driver lives), waits
// in real time for replies, taps alert actions and table rows, posts the
// lifecycle notifications and saves the screen as PNG.
//
// Threads: main thread only.

#include "platform/runloop/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextInputView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class RunLoop;
}

namespace platform::ui {

class AlertController;
class TableView;
class View;
struct IndexPath;

class TestDriver {
public:
    // Installs a manual animation clock and resets the Application and the
    // animations. Without a loop the driver makes one on its clock; with a
    // loop, its clock must be `clock` (a loop made on it). advance() turns
    // the loop as time passes, and the loop is the view layer's main loop
    // (timers, delayed calls) until the driver goes.
    TestDriver();
    TestDriver(RunLoop& loop, std::shared_ptr<ManualClock> clock);
    // A loop on another clock (such as RunLoop::main()): advance() runs what
    // it has posted at each step; its timers follow their own clock.
    explicit TestDriver(RunLoop& loop);
    ~TestDriver(); // forgets windows, animations and timers again

    ManualClock& clock() { return *clock_; }

    // Moves time in steps on a 1/64 s grid (frame-like, and exact at whole and
    // half seconds): at each step the loop (if any) runs what has come due,
    // then the animations tick.
    void advance(double seconds);
    // Runs what is posted on the loop (if any) without moving time, then ticks.
    void settle();

    // A press and release at the screen point, routed as real presses are:
    // the front-most window's gesture recognizers and control. False when
    // nothing handled it as a tap (the game view took it, or no control or
    // tap gesture was there).
    bool tap(Point screenPoint);
    // Taps at the centre of the view (which must be hit by that point: a
    // covered or hidden view is not pressed). A view that takes no touches
    // (labels, images) is tapped through to what lies under its centre.
    bool tap(const std::shared_ptr<View>& view);
    // Scrolls the row into view and taps its cell.
    bool tapRow(const std::shared_ptr<TableView>& table, IndexPath path);
    // Taps the view that shows this text.
    bool tapText(const std::string& text);
    // Presses at `from`, moves in `steps` equal steps to `to` over `seconds`
    // of virtual time, and releases there (pans, scrolling).
    void drag(Point from, Point to, double seconds = 0.3, int steps = 10);
    // Runs the real-time pump (the engine scheduler's queue, set by the test)
    // and the loop until `done` answers true or `seconds` of real time pass.
    void setPump(std::function<void()> pump) { pump_ = std::move(pump); }
    bool waitUntil(const std::function<bool()>& done, double seconds = 10);

    // The keyboard as a user types: text (committed, as SDL_TEXTINPUT gives
    // it), input-method composition text (as SDL_TEXTEDITING gives it; empty
    // cancels) and keys, handed to the first responder. False when no text
    // control is first responder.
    bool typeText(const std::string& text);
    bool setMarkedText(const std::string& text);
    bool pressKey(Key key);
    bool pressReturn() { return pressKey(Key::Return); }
    // As a user types into a control: focus it (its should-begin is asked),
    // then one insertion per character (should-change once for each).
    // False when the control did not take the focus.
    bool type(const std::shared_ptr<TextInputView>& control, const std::string& text);

    // Searches visible windows top to bottom, depth first, hidden views included.
    std::shared_ptr<View> findByName(const std::string& name) const;
    std::shared_ptr<View> findByText(const std::string& text) const;
    std::shared_ptr<View> findByTag(int tag) const;
    // Every shown view with this name, front-most first (toasts are "toast").
    std::vector<std::shared_ptr<View>> findAllByName(const std::string& name) const;
    std::vector<std::shared_ptr<View>> liveToasts() const { return findAllByName("toast"); }
    // The visible windows' trees, one view a line, indented by depth.
    std::string dumpTree() const;
    // Whether the view and its ancestors are shown (not hidden, alpha > 0, in a visible window).
    static bool isShown(const View& view);
    // The view's frame in screen points.
    static Rect screenFrame(const View& view);

    // The alert presented on top of the key window's root controller chain.
    std::shared_ptr<AlertController> presentedAlert() const;
    // Taps the button of the presented alert's action with this title.
    bool tapAlertAction(const std::string& title);
    // Types into the presented alert's text field with this index.
    bool fillAlertField(size_t index, const std::string& text);

    // Posts the lifecycle notifications on the default center.
    static void postDidBecomeActive();
    static void postWillResignActive();
    static void postOrientationChange();

    // Renders the visible windows at the screen's scale over a transparent
    // background and writes a PNG.
    bool screenshot(const std::string& path) const;

private:
    std::unique_ptr<RunLoop> ownLoop_;
    RunLoop* loop_ = nullptr;
    std::shared_ptr<ManualClock> clock_;
    std::function<void()> pump_;
};

} // namespace platform::ui
