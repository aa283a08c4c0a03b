#pragma once
// Drives the view layer as a user and a clock would, for tests: taps at
// screen points through hit testing, finds views by name or text, moves
// virtual time (the animation clock and, when given, a run loop on a manual
// clock), taps alert actions and saves the screen as PNG.
//
// Threads: main thread only.

#include "platform/runloop/Clock.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextInputView.h"

#include <memory>
#include <string>

namespace platform {
class RunLoop;
}

namespace platform::ui {

class AlertController;
class View;

class TestDriver {
public:
    // Installs a manual animation clock and resets the Application and the
    // animations. With a loop, its clock must be `clock` (a loop made on it),
    // and advance() turns it as time passes.
    TestDriver();
    TestDriver(RunLoop& loop, std::shared_ptr<ManualClock> clock);
    // A loop on another clock (such as RunLoop::main()): advance() runs what
    // it has posted at each step; its timers follow their own clock.
    explicit TestDriver(RunLoop& loop);
    ~TestDriver(); // forgets windows and animations again

    ManualClock& clock() { return *clock_; }

    // Moves time in steps on a 1/64 s grid (frame-like, and exact at whole and
    // half seconds): at each step the loop (if any) runs what has come due,
    // then the animations tick.
    void advance(double seconds);
    // Runs what is posted on the loop (if any) without moving time, then ticks.
    void settle();

    // Taps the top-most view under the screen point; the tap goes to the hit
    // view and up its superviews until one handles it. False when no view
    // handled it.
    bool tap(Point screenPoint);
    // Taps at the centre of the view (which must be hit by that point).
    bool tap(const std::shared_ptr<View>& view);

    // The keyboard as a user types: text (committed, as SDL_TEXTINPUT gives
    // it), input-method composition text (as SDL_TEXTEDITING gives it; empty
    // cancels) and keys, handed to the first responder. False when no text
    // control is first responder.
    bool typeText(const std::string& text);
    bool setMarkedText(const std::string& text);
    bool pressKey(Key key);

    // Searches visible windows top to bottom, depth first, hidden views included.
    std::shared_ptr<View> findByName(const std::string& name) const;
    std::shared_ptr<View> findByText(const std::string& text) const;
    // Whether the view and its ancestors are shown (not hidden, alpha > 0, in a visible window).
    static bool isShown(const View& view);
    // The view's frame in screen points.
    static Rect screenFrame(const View& view);

    // The alert presented on top of the key window's root controller chain.
    std::shared_ptr<AlertController> presentedAlert() const;
    // Taps the button of the presented alert's action with this title.
    bool tapAlertAction(const std::string& title);

    // Renders the visible windows at the screen's scale over a transparent
    // background and writes a PNG.
    bool screenshot(const std::string& path) const;

private:
    RunLoop* loop_ = nullptr;
    std::shared_ptr<ManualClock> clock_;
};

} // namespace platform::ui
