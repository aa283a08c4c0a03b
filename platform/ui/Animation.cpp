/*
 * Moves view values over time by keeping a from/to track for each animated view property and a
 * group for each animate() call. While the changes run, their group sits on a stack, and View's
 * setters reach record(), which ties a track to the innermost group. Nothing moves until tick(),
 * which reads the clock once, writes interpolated values through the view's "Now" setters, drops
 * ended tracks, then retires groups and runs their completions. All of it shares one process-wide
 * state, so tick() has to be called regularly for values and completions to advance.
 */
#include "platform/ui/Animation.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform::ui {

namespace {

// Holds the timing and outcome shared by the tracks of one animate() call. Losing a single track
// clears `finished` for the whole group, even while its other tracks run on to their ends.
struct Group {
    double start = 0;
    double duration = 0;
    Animation::Options options;
    Animation::Completion completion;
    bool finished = true; // false once one of its tracks was cancelled
    bool recorded = false; // whether the changes animated anything
};

struct Track {
    std::weak_ptr<View> view;
    const View* key = nullptr; // identity, also after the view is gone
    int property = 0;
    // Six slots fit the largest property, the transform; alpha uses one, the bounds origin two and
    // a frame four, with the rest zero.
    std::array<double, 6> from{}, to{};
    std::shared_ptr<Group> group;
};

struct State {
    std::shared_ptr<const Clock> clock = RunLoop::main().sharedClock();
    std::vector<Track> tracks;
    std::vector<std::shared_ptr<Group>> groups;
    // Used as a stack: with nested animate() calls the inner changes belong to the inner group,
    // and the outer one takes over again after the pop.
    std::vector<std::shared_ptr<Group>> open; // animate() calls whose changes are running
};

State& state() {
    static State s;
    return s;
}

// Cubic Béziers of the standard timing functions, solved for x = t.
double bezier(double x1, double y1, double x2, double y2, double t) {
    // One coordinate of the curve with end points fixed at 0 and 1, so just the two control values
    // are passed.
    auto at = [](double a, double b, double s) {
        double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, s = t;
    // Bisection works because x rises steadily with s when x1 and x2 lie in 0..1. For EaseInOut at
    // t = 0.5 the first midpoint s = 0.5 already gives x = 0.5, and y is 0.5 too.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) * 0.5;
        if (at(x1, x2, s) < t) lo = s;
        else hi = s;
    }
    return at(y1, y2, s);
}

double progress(const Group& group, double now) {
    if (now <= group.start) return 0;
    if (group.duration <= 0 || now >= group.start + group.duration) return 1;
    if (group.options.dampingRatio > 0)
        return Animation::springValue(now - group.start, group.duration, group.options.dampingRatio,
                                      group.options.initialVelocity);
    return Animation::curveValue(group.options.curve, (now - group.start) / group.duration);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// Null tells record() to decline, so the setter applies its value directly. A zero-length group
// with a delay still counts as open, because its change has to wait for the start time.
Group* openGroup() {
    auto& open = state().open;
    if (open.empty()) return nullptr;
    Group* group = open.back().get();
    // Changes made in a zero-length animation apply at once.
    return group->duration > 0 || group->start > Animation::now() ? group : nullptr;
}

// Replaces the running animation of the property, if any: it ends unfinished.
void removeTrack(const View& view, int property) {
    auto& tracks = state().tracks;
    std::erase_if(tracks, [&](Track& track) {
        if (track.key != &view || track.property != property) return false;
        track.group->finished = false;
        return true;
    });
}

} // namespace

double Animation::curveValue(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

double Animation::springValue(double elapsed, double duration, double dampingRatio, double initialVelocity) {
    if (duration <= 0 || elapsed >= duration) return 1;
    if (elapsed <= 0) return 0;
    // The lower bound keeps the division below finite; ratios above 1 behave as 1.
    double zeta = std::clamp(dampingRatio, 0.01, 1.0);
    // Stiff enough that the swing has shrunk to a thousandth at the end.
    double omega = std::log(1000.0) / (zeta * duration);
    double v0 = initialVelocity;
    double t = elapsed;
    // Critical damping needs its own formula, since wd would be 0 and the general one divides by
    // it. Both formulas start at 0 with slope v0.
    if (zeta >= 1) return 1 - std::exp(-omega * t) * (1 + (omega - v0) * t);
    double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + (zeta * omega - v0) / wd * std::sin(wd * t));
}

void Animation::animate(double duration, Changes changes, Completion completion, double delay,
                        AnimationCurve curve) {
    Options options;
    options.delay = delay;
    options.curve = curve;
    animate(duration, options, std::move(changes), std::move(completion));
}

void Animation::animate(double duration, const Options& options, Changes changes, Completion completion) {
    auto group = std::make_shared<Group>();
    // The start is fixed before the changes run, so time spent in them counts towards the
    // animation. Negative delays act as 0.
    group->start = now() + std::max(0.0, options.delay);
    group->duration = std::max(0.0, duration);
    group->options = options;
    group->completion = std::move(completion);
    auto& s = state();
    s.groups.push_back(group);
    s.open.push_back(group);
    if (changes) changes();
    s.open.pop_back();
}

void Animation::setClock(std::shared_ptr<const Clock> clock) {
    if (clock) state().clock = std::move(clock);
}

const Clock& Animation::clock() { return *state().clock; }

bool Animation::record(View& view, Property property, const double* from, const double* to) {
    Group* group = openGroup();
    auto self = view.weak_from_this();
    // A view that no shared_ptr owns, such as one still in its constructor, can't be tracked and
    // takes the value at once.
    if (!group || self.expired()) return false;
    // Must precede the push: this keeps at most one track per view and property, so two animations
    // never write the same value in a tick.
    removeTrack(view, int(property));
    Track track;
    track.view = self;
    track.key = &view;
    track.property = int(property);
    std::copy(from, from + kValues, track.from.begin());
    std::copy(to, to + kValues, track.to.begin());
    track.group = state().open.back();
    track.group->recorded = true;
    state().tracks.push_back(std::move(track));
    return true;
}

bool Animation::recordAlpha(View& view, double from, double to) {
    double a[kValues] = {from}, b[kValues] = {to};
    return record(view, Property::Alpha, a, b);
}

bool Animation::recordFrame(View& view, const Rect& from, const Rect& to) {
    double a[kValues] = {from.x, from.y, from.width, from.height}, b[kValues] = {to.x, to.y, to.width, to.height};
    return record(view, Property::Frame, a, b);
}

// `frame` also stops the transform and bounds origin; use the Property overload to stop just one
// of them.
void Animation::cancel(View& view, bool alpha, bool frame) {
    if (alpha) removeTrack(view, int(Property::Alpha));
    if (frame) {
        removeTrack(view, int(Property::Frame));
        removeTrack(view, int(Property::Transform));
        removeTrack(view, int(Property::BoundsOrigin));
    }
}

void Animation::cancel(View& view, Property property) { removeTrack(view, int(property)); }

void Animation::tick() {
    auto& s = state();
    double t = now();
    std::erase_if(s.tracks, [&](Track& track) {
        auto view = track.view.lock();
        // A vanished view drops its track without marking the group unfinished, so that group
        // still waits for its full time.
        if (!view) return true;
        double p = progress(*track.group, t);
        double v[kValues];
        for (int i = 0; i < kValues; ++i) v[i] = mix(track.from[size_t(i)], track.to[size_t(i)], p);
        switch (Property(track.property)) {
        case Property::Alpha: view->setAlphaNow(v[0]); break;
        case Property::Frame: view->setFrameNow({v[0], v[1], v[2], v[3]}); break;
        case Property::Transform: view->setTransformNow({v[0], v[1], v[2], v[3], v[4], v[5]}); break;
        case Property::BoundsOrigin: view->setBoundsOriginNow({v[0], v[1]}); break;
        }
        return t >= track.group->start + track.group->duration;
    });
    // A group is done when its time is over, or when nothing of it is left running.
    std::vector<std::shared_ptr<Group>> done;
    std::erase_if(s.groups, [&](const std::shared_ptr<Group>& group) {
        bool over = t >= group->start + group->duration;
        bool running = std::any_of(s.tracks.begin(), s.tracks.end(),
                                   [&](const Track& track) { return track.group == group; });
        // Lets a group end early. With an empty `changes` and a duration of 5 the completion runs
        // on the next tick; a group that lost its tracks to cancellation does so too, with
        // finished = false.
        bool emptied = !running && (!group->finished || !group->recorded);
        if (!over && !emptied) return false;
        // Completions wait until both erase passes are over, because an animate() call inside one
        // appends to the very vectors being walked here.
        done.push_back(group);
        return true;
    });
    // Completions may start new animations.
    for (auto& group : done)
        if (group->completion) group->completion(group->finished);
}

size_t Animation::runningCount() { return state().groups.size(); }

// The track exists from the animate() call on, so a view is passed by during the delay as well.
// Only the view's own tracks count, not those of its ancestors.
bool Animation::blocksInteraction(const View& view) {
    for (const auto& track : state().tracks)
        if (track.key == &view && !track.group->options.allowUserInteraction) return true;
    return false;
}

void Animation::reset() {
    auto& s = state();
    s.tracks.clear();
    s.groups.clear();
    s.open.clear();
    s.clock = RunLoop::main().sharedClock();
}

} // namespace platform::ui
