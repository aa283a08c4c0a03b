#pragma once
// Animations of views' alpha, frame, transform and bounds origin (scrolling)
// on the view layer's animation clock. The changes made inside animate()'s
// `changes` are recorded as (from, to) per view and property, and the shown
// values move along the curve (or a spring) each tick; setting a value
// outside an animation cancels that property's animation, and a new
// animation of the same property takes over from the value shown: either
// way the old animation's completion gets finished = false.
//
// While a view is animated without `allowUserInteraction`, hit testing
// passes it by (its touches go to what lies under it).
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

enum class AnimationCurve { Linear, EaseIn, EaseOut, EaseInOut };

class Animation {
public:
    using Changes = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    struct Options {
        double delay = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
        bool allowUserInteraction = false;
        // A spring when dampingRatio > 0 (1: no overshoot, smaller: it swings
        // past the end and settles): the values start at `initialVelocity`
        // (the whole change per second) and rest at the end after `duration`.
        double dampingRatio = 0;
        double initialVelocity = 0;
    };

    // Runs `changes` now, animating what it set over `duration` seconds after
    // `delay`. A duration <= 0 applies the changes at once; the completion
    // then runs on the next tick, as an animation's does. A completion of an
    // animation that changed nothing also runs on the next tick.
    static void animate(double duration, Changes changes, Completion completion = {},
                        double delay = 0, AnimationCurve curve = AnimationCurve::EaseInOut);
    static void animate(double duration, const Options& options, Changes changes, Completion completion = {});

    // The progress (0 at the start, 1 at the end) of a curve at time fraction t.
    static double curveValue(AnimationCurve curve, double t);
    // The progress of a spring `elapsed` seconds into `duration`.
    static double springValue(double elapsed, double duration, double dampingRatio, double initialVelocity);

    static void setClock(std::shared_ptr<const Clock> clock);
    static const Clock& clock();
    static double now() { return clock().nowSeconds(); }

    // Moves every animation to the clock's time; completions run after their
    // last values are set.
    static void tick();
    // Animations still running (tests).
    static size_t runningCount();
    // Whether the view has a running animation that takes its touches away.
    static bool blocksInteraction(const View& view);
    // Drops every animation without completions and goes back to the main loop's clock (tests).
    static void reset();

private:
    friend class View;
    enum class Property { Alpha, Frame, Transform, BoundsOrigin };
    static constexpr int kValues = 6;
    // Called by View's setters: true when the change was taken by an open
    // animate() call (the view then keeps showing the old value for now).
    static bool record(View& view, Property property, const double* from, const double* to);
    static bool recordAlpha(View& view, double from, double to);
    static bool recordFrame(View& view, const Rect& from, const Rect& to);
    static void cancel(View& view, bool alpha, bool frame);
    static void cancel(View& view, Property property);
};

} // namespace platform::ui
