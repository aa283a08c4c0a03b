#pragma once
// Animations of views' alpha and frame on the view layer's animation clock.
// The changes made inside animate()'s `changes` are recorded as
// (from, to) per view and property, and the shown values move linearly (or
// on an ease curve) each tick; setting a value outside an animation cancels
// that property's animation, whose completion then gets finished = false.
//
// The clock: by default the main run loop's (virtual time under fast
// frames, as the frames' timestamps); tests install a ManualClock and
// call tick() after moving it (the TestDriver does both). The app's frame loop
// calls Application::tick() each frame.
//
// Threads: main thread only.

#include "platform/runloop/Clock.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>

namespace platform::ui {

class View;

enum class AnimationCurve { Linear, EaseInOut };

class Animation {
public:
    using Changes = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    // Runs `changes` now, animating what it set over `duration` seconds after
    // `delay`. A duration <= 0 applies the changes at once; the completion
    // then runs on the next tick, as an animation's does. A completion of an
    // animation that changed nothing also runs on the next tick.
    static void animate(double duration, Changes changes, Completion completion = {},
                        double delay = 0, AnimationCurve curve = AnimationCurve::EaseInOut);

    static void setClock(std::shared_ptr<const Clock> clock);
    static const Clock& clock();
    static double now() { return clock().nowSeconds(); }

    // Moves every animation to the clock's time; completions run after their
    // last values are set.
    static void tick();
    // Animations still running (tests).
    static size_t runningCount();
    // Drops every animation without completions and goes back to the main loop's clock (tests).
    static void reset();

private:
    friend class View;
    // Called by View's setters: true when the change was taken by an open
    // animate() call (the view then keeps showing the old value for now).
    static bool recordAlpha(View& view, double from, double to);
    static bool recordFrame(View& view, const Rect& from, const Rect& to);
    static void cancel(View& view, bool alpha, bool frame);
};

} // namespace platform::ui
