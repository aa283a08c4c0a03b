#include "platform/ui/Animation.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui {

namespace {

struct Group {
    double start = 0;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    Animation::Completion completion;
    bool finished = true; // false once one of its tracks was cancelled
    bool recorded = false; // whether the changes animated anything
};

struct Track {
    std::weak_ptr<View> view;
    const View* key = nullptr; // identity, also after the view is gone
    bool alpha = true;
    double fromAlpha = 0, toAlpha = 0;
    Rect fromFrame, toFrame;
    std::shared_ptr<Group> group;
};

struct State {
    std::shared_ptr<const Clock> clock = RunLoop::main().sharedClock();
    std::vector<Track> tracks;
    std::vector<std::shared_ptr<Group>> groups;
    std::vector<std::shared_ptr<Group>> open; // animate() calls whose changes are running
};

State& state() {
    static State s;
    return s;
}

double progress(const Group& group, double now) {
    if (now <= group.start) return 0;
    if (group.duration <= 0 || now >= group.start + group.duration) return 1;
    double t = (now - group.start) / group.duration;
    if (group.curve == AnimationCurve::EaseInOut) t = t * t * (3 - 2 * t);
    return t;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

Group* openGroup() {
    auto& open = state().open;
    if (open.empty()) return nullptr;
    Group* group = open.back().get();
    // Changes made in a zero-length animation apply at once.
    return group->duration > 0 || group->start > Animation::now() ? group : nullptr;
}

// Replaces the running animation of the property, if any: it ends unfinished.
void removeTrack(const View& view, bool alpha) {
    auto& tracks = state().tracks;
    std::erase_if(tracks, [&](Track& track) {
        if (track.key != &view || track.alpha != alpha) return false;
        track.group->finished = false;
        return true;
    });
}

} // namespace

void Animation::animate(double duration, Changes changes, Completion completion, double delay,
                        AnimationCurve curve) {
    auto group = std::make_shared<Group>();
    group->start = now() + std::max(0.0, delay);
    group->duration = std::max(0.0, duration);
    group->curve = curve;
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

bool Animation::recordAlpha(View& view, double from, double to) {
    Group* group = openGroup();
    auto self = view.weak_from_this();
    if (!group || self.expired()) return false;
    removeTrack(view, true);
    Track track;
    track.view = self;
    track.key = &view;
    track.alpha = true;
    track.fromAlpha = from;
    track.toAlpha = to;
    track.group = state().open.back();
    track.group->recorded = true;
    state().tracks.push_back(std::move(track));
    return true;
}

bool Animation::recordFrame(View& view, const Rect& from, const Rect& to) {
    Group* group = openGroup();
    auto self = view.weak_from_this();
    if (!group || self.expired()) return false;
    removeTrack(view, false);
    Track track;
    track.view = self;
    track.key = &view;
    track.alpha = false;
    track.fromFrame = from;
    track.toFrame = to;
    track.group = state().open.back();
    track.group->recorded = true;
    state().tracks.push_back(std::move(track));
    return true;
}

void Animation::cancel(View& view, bool alpha, bool frame) {
    if (alpha) removeTrack(view, true);
    if (frame) removeTrack(view, false);
}

void Animation::tick() {
    auto& s = state();
    double t = now();
    std::erase_if(s.tracks, [&](Track& track) {
        auto view = track.view.lock();
        if (!view) return true;
        double p = progress(*track.group, t);
        if (track.alpha) {
            view->setAlphaNow(mix(track.fromAlpha, track.toAlpha, p));
        } else {
            const Rect& a = track.fromFrame;
            const Rect& b = track.toFrame;
            view->setFrameNow({mix(a.x, b.x, p), mix(a.y, b.y, p), mix(a.width, b.width, p),
                               mix(a.height, b.height, p)});
        }
        return p >= 1;
    });
    // A group is done when its time is over, or when nothing of it is left running.
    std::vector<std::shared_ptr<Group>> done;
    std::erase_if(s.groups, [&](const std::shared_ptr<Group>& group) {
        bool over = t >= group->start + group->duration;
        bool running = std::any_of(s.tracks.begin(), s.tracks.end(),
                                   [&](const Track& track) { return track.group == group; });
        bool emptied = !running && (!group->finished || !group->recorded);
        if (!over && !emptied) return false;
        done.push_back(group);
        return true;
    });
    // Completions may start new animations.
    for (auto& group : done)
        if (group->completion) group->completion(group->finished);
}

size_t Animation::runningCount() { return state().groups.size(); }

void Animation::reset() {
    auto& s = state();
    s.tracks.clear();
    s.groups.clear();
    s.open.clear();
    s.clock = RunLoop::main().sharedClock();
}

} // namespace platform::ui
