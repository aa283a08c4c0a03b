/*
 * Plays keyframed animations on an armature: it samples timelines at each state's playhead and
 * turns the results into bone poses, slot displays, colors, mesh offsets, IK settings and draw
 * order. Starting an animation goes through Animation::fadeIn, which borrows a pooled
 * AnimationState, has init match its timelines to bone and slot indices, and inserts it into a
 * list sorted by layer. Each Animation::advanceTime moves the fades and playheads, buffers the
 * events they cross, drops states that have faded out and then calls _apply. Events hold plain
 * pointers to their state, so a dropped state is kept until the next advance. The samplers share
 * static and per-timeline caches without locks, so everything here has to run on one thread.
 */
#include "engine/dragonbones-runtime/Animation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "engine/dragonbones-runtime/Armature.h"

namespace dragonBones {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Past this many plays the whole plays leave a state's playhead for its
// integer count (its place within the play stays exact); the count stops
// at kMaxPlays.
constexpr double kFoldPlays = 1048576.0;
constexpr std::int64_t kMaxPlays = std::int64_t(1) << 62;

// Bound by reference wherever a name is absent or not needed, so it must outlive the calls that
// return or hold it; a temporary string would dangle.
const std::string kEmptyName;

// NaN fails both comparisons and comes out as 0, so a bad value cannot spread into colors or
// weights.
double clampUnit(double value) { return value > 1.0 ? 1.0 : (value > 0.0 ? value : 0.0); }

// Shortest turn from one angle to another, in [-pi, pi).
double shortTurn(double delta) {
    // Within 3 radians either way the quotient below lies in (0, 1), its
    // floor is 0 and the turn is delta itself: skip the division.
    if (delta >= -3.0 && delta <= 3.0) {
        return delta;
    }
    // For a delta of 4 the quotient is about 1.14, its floor 1, and the turn becomes 4 - 6.283 =
    // -2.283. A delta of exactly pi maps to -pi, which keeps the range half open.
    return delta - 2.0 * kPi * std::floor((delta + kPi) / (2.0 * kPi));
}

double solveCurve(const SharedList<float>& c, double r);

// The tween of FORMAT.md: eased linear, or the curve through the control
// points from (0, 0) to (1, 1), solved for x by bisection.
double easeCurve(const FrameData& frame, double r);

// Expects a frame that does tween: callers test for TweenType::None first, because any type other
// than Line is handed to the curve solver.
inline double ease(const FrameData& frame, double r) {
    if (frame.tweenType == TweenType::Line) {
        // Within [-1, 1] the eased progress never runs backwards between two keys, which is what
        // the clamp protects. The added term is 0 at r = 0 and r = 1, so both keys are still met
        // exactly; at r = 0.5 an easing of 1 gives 0.75 and one of -1 gives 0.25.
        const double e = std::max(-1.0, std::min(1.0, double(frame.tweenEasing)));
        return r + e * r * (1.0 - r);
    }
    return easeCurve(frame, r);
}

// Out of line: most key frames are linear.
__attribute__((noinline)) double easeCurve(const FrameData& frame, double r) {
    const SharedList<float>& c = frame.curve;
    // Bones keyed alike share a curve and a progress: the last few answers
    // are kept, by the curve's values (main thread only).
    constexpr std::size_t kMemoValues = 8;
    struct Memo {
        std::size_t size = 0;
        float curve[kMemoValues] = {};
        double r = -1.0;
        double value = 0.0;
    };
    // Four entries, overwritten in turn whatever curve they belong to. A hit needs the same
    // length, the same control values and exactly the same progress, so a cached answer equals a
    // fresh one.
    static Memo memo[4];
    static unsigned memoNext = 0;
    // Memo::curve has room for eight floats, that is four control points. A longer curve has to
    // leave here, since the copy below does not check the length.
    if (c.size() > kMemoValues) {
        return solveCurve(c, r);
    }
    for (const Memo& m : memo) {
        if (m.size == c.size() && m.r == r && std::equal(c.begin(), c.end(), m.curve)) {
            return m.value;
        }
    }
    Memo& m = memo[memoNext];
    memoNext = (memoNext + 1) % 4;
    m.size = c.size();
    std::copy(c.begin(), c.end(), m.curve);
    m.r = r;
    m.value = solveCurve(c, r);
    return m.value;
}

// Finds the curve parameter s whose x equals the progress r, then returns y at that s. Halving the
// interval relies on x growing with s.
double solveCurve(const SharedList<float>& c, double r) {
    // Each control point takes two floats, and the fixed end points add one more segment: four
    // floats are two control points and give degree 3. An empty list gives degree 1, the straight
    // line from (0, 0) to (1, 1).
    const std::size_t degree = c.size() / 2 + 1;
    auto point = [&](std::size_t i, int axis) -> double {
        if (i == 0) return 0.0;
        if (i == degree) return 1.0;
        return double(c[(i - 1) * 2 + std::size_t(axis)]);
    };
    constexpr std::size_t kMax = 32;
    // A curve of degree n has n + 1 points, so the arrays of kMax entries below hold at most
    // degree 31.
    if (degree >= kMax) {
        // The Bernstein sum, for curves of more points than fit below.
        auto bezier = [&](double s, int axis) {
            double sum = 0.0;
            double binomial = 1.0;
            for (std::size_t i = 0; i <= degree; ++i) {
                sum += binomial * std::pow(1.0 - s, double(degree - i)) * std::pow(s, double(i)) * point(i, axis);
                // Steps from one binomial coefficient to the next without factorials: for degree 3
                // the values used are 1, 3, 3, 1.
                binomial = binomial * double(degree - i) / double(i + 1);
            }
            return sum;
        };
        double lo = 0.0, hi = 1.0;
        // Twenty halvings shrink the interval to 1/1048576 of its first width, a fixed cost that
        // does not depend on the shape of the curve.
        for (int step = 0; step < 20; ++step) {
            const double mid = (lo + hi) * 0.5;
            (bezier(mid, 0) < r ? lo : hi) = mid;
        }
        return bezier((lo + hi) * 0.5, 1);
    }
    // De Casteljau on the stack (no pow: this runs per bone and frame).
    double xs[kMax], ys[kMax];
    for (std::size_t i = 0; i <= degree; ++i) {
        xs[i] = point(i, 0);
        ys[i] = point(i, 1);
    }
    // Works on a copy, because both bisection steps and the final y need the original points
    // again. Each level blends neighbours in place and leaves one point fewer; going upwards in i
    // matters, since p[i + 1] must still hold the previous level's value. What remains in p[0] is
    // the point on the curve.
    auto bezier = [degree](const double* points, double s) {
        double p[kMax];
        for (std::size_t i = 0; i <= degree; ++i) p[i] = points[i];
        for (std::size_t level = degree; level > 0; --level) {
            for (std::size_t i = 0; i < level; ++i) p[i] += (p[i + 1] - p[i]) * s;
        }
        return p[0];
    };
    double lo = 0.0, hi = 1.0;
    for (int step = 0; step < 20; ++step) {
        const double mid = (lo + hi) * 0.5;
        if (bezier(xs, mid) < r) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return bezier(ys, (lo + hi) * 0.5);
}

// Samples `count` values of a timeline at frame position `p`. `angles`
// values (from the first) take the short way.
// A template on the counts: each caller's loops unroll. Inlined: called
// out of line, its two scalar stores reach the caller's paired load of the
// results only through a stalled store forward.
template <std::size_t count, std::size_t angles = 0>
__attribute__((always_inline)) inline void sampleFrames(const TimelineData& timeline, double p, double* out) {
    const std::vector<FrameData>& frames = timeline.frames;
    // Stays 0 when p lies before the first key, so the first frame is used then. The timeline must
    // have at least one frame; AnimationState::init leaves out the empty ones.
    std::size_t k = 0;
    // Searching from the back finds the last key at or before p, so of two keys at the same
    // position the later one counts.
    for (std::size_t i = frames.size(); i-- > 0;) {
        if (double(frames[i].position) <= p) {
            k = i;
            break;
        }
    }
    const FrameData& frame = frames[k];
    // A frame may carry fewer values than asked for; the missing ones read as 0, here and for the
    // next key below.
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = i < frame.values.size() ? double(frame.values[i]) : 0.0;
    }
    // Cases in which the key's own values hold: no tween, no following key, a zero duration that
    // would divide by zero below, or a position past the end of the tween.
    if (frame.tweenType == TweenType::None || k + 1 >= frames.size() || frame.duration == 0 ||
        p >= double(frame.position + frame.duration)) {
        return;
    }
    const FrameData& next = frames[k + 1];
    // Progress is the share of the key's duration already passed: with position 10, duration 5 and
    // p = 12 it is 0.4 before easing.
    const double r = ease(frame, (p - double(frame.position)) / double(frame.duration));
    for (std::size_t i = 0; i < count; ++i) {
        double delta = (i < next.values.size() ? double(next.values[i]) : 0.0) - out[i];
        // Going from 3.0 to -3.0 radians is a plain difference of -6, nearly a full circle; the
        // short way is +0.283. The result is not wrapped back into a range, which does no harm to
        // an angle.
        if (i < angles) {
            delta = shortTurn(delta);
        }
        out[i] += delta * r;
    }
}

// The timeline's values at `p`: armatures playing the same animation in
// step ask for the same position one after another, and all but the first
// take the kept answer (the same bits).
template <std::size_t count, std::size_t angles = 0>
__attribute__((always_inline)) inline void sample(const TimelineData& timeline, double p, double* out) {
    static_assert(count <= sizeof(TimelineData::LastSample::values) / sizeof(double), "sample too wide");
    // Written through a const timeline: sampling changes data shared by the armatures that use
    // this animation, even though it looks like a read.
    TimelineData::LastSample& last = timeline.lastSample;
    // The key is position and count, not the angles argument. One timeline must therefore not be
    // sampled both as angles and as plain values; _apply keeps to this by choosing the call from
    // the timeline's kind.
    if (last.position == p && last.count == count) {
        for (std::size_t i = 0; i < count; ++i) out[i] = last.values[i];
        return;
    }
    sampleFrames<count, angles>(timeline, p, out);
    last.position = p;
    last.count = count;
    for (std::size_t i = 0; i < count; ++i) last.values[i] = out[i];
}

// The key frame at `p` and the eased progress towards the next one (-1:
// the key frame's values hold).
std::size_t keyFrame(const TimelineData& timeline, double p, double& r) {
    const std::vector<FrameData>& frames = timeline.frames;
    std::size_t k = 0;
    for (std::size_t i = frames.size(); i-- > 0;) {
        if (double(frames[i].position) <= p) {
            k = i;
            break;
        }
    }
    const FrameData& frame = frames[k];
    r = -1.0;
    // r becomes a progress only when a following frame exists, so a caller that has seen r >= 0
    // may index frames[k + 1]. Used for timelines whose values can't go through the fixed-size
    // sampler or that need the frame itself.
    if (frame.tweenType != TweenType::None && k + 1 < frames.size() && frame.duration != 0 &&
        p < double(frame.position + frame.duration)) {
        r = ease(frame, (p - double(frame.position)) / double(frame.duration));
    }
    return k;
}

// A deform frame's value j: its vertices from its offset on, 0 elsewhere.
double deformValue(const FrameData& frame, std::size_t j) {
    if (frame.values.empty()) {
        return 0.0;
    }
    // The first value is the offset and the vertex values start at index 1. With values {4, 0.5,
    // 0.25}, j = 4 reads 0.5, j = 5 reads 0.25, and j = 3 or j = 6 gives 0.
    const std::size_t offset = std::size_t(frame.values[0]);
    return j >= offset && j - offset + 1 < frame.values.size() ? double(frame.values[j - offset + 1]) : 0.0;
}

// Bones or slots by name, for matching a state's timelines to them when
// it starts: one hash per name instead of a comparison per pair. Names may
// repeat (every object of the name is found); scripts may rename data, so
// it is built anew for each start.
class NameIndex {
public:
    template <class T>
    void build(const std::vector<T*>& objects) {
        // A power of two, so that a mask can replace the modulo, and at least twice the number of
        // objects, so that empty cells remain to end each probe. Twenty objects get 64 cells.
        std::size_t capacity = 16;
        while (capacity < objects.size() * 2) {
            capacity *= 2;
        }
        _entries.assign(capacity, Entry{0, kNone});
        _mask = capacity - 1;
        _names.resize(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // Only the address of the name is kept, so the index is usable just as long as the
            // objects live and keep their names; init builds and queries it within one call.
            _names[i] = &objects[i]->getName();
            const std::size_t hash = std::hash<std::string>()(*_names[i]);
            std::size_t at = hash & _mask;
            // Linear probing: a taken cell sends the entry to the next one, wrapping at the end of
            // the table. Equal names are not merged, each object gets its own cell.
            while (_entries[at].index != kNone) {
                at = (at + 1) & _mask;
            }
            _entries[at] = Entry{hash, i};
        }
    }
    // Calls `found(index)` for each object of the name.
    template <class F>
    void find(const std::string& name, F found) const {
        const std::size_t hash = std::hash<std::string>()(name);
        // Walks from the name's home cell to the first empty one and does not stop at a match,
        // since more objects of the same name may follow. Comparing the stored hash first spares
        // most string comparisons.
        for (std::size_t at = hash & _mask; _entries[at].index != kNone; at = (at + 1) & _mask) {
            if (_entries[at].hash == hash && *_names[_entries[at].index] == name) {
                found(_entries[at].index);
            }
        }
    }

private:
    // Marks an empty cell; it is the largest size_t and so can't be the index of a real object.
    static constexpr std::size_t kNone = ~std::size_t(0);
    struct Entry {
        std::size_t hash;
        std::size_t index;
    };
    std::vector<Entry> _entries;
    std::vector<const std::string*> _names;
    std::size_t _mask = 0;
};

// Scratch of AnimationState::init (engine thread only, like the curve memo).
NameIndex s_boneNames;
NameIndex s_slotNames;

// The kinds are column numbers in flat tables with one row per bone or slot, and the last
// enumerator is the row width. The scale timeline of bone 4 sits at 4 * 3 + 2 = 14, the color
// timeline of slot 2 at 2 * 2 + 1 = 5.
enum BoneKind { kTranslate = 0, kRotate = 1, kScale = 2, kBoneKinds = 3 };
enum SlotKind { kDisplay = 0, kColor = 1, kSlotKinds = 2 };

}  // namespace

// AnimationState

void AnimationState::init(Armature* armature, AnimationData* animationData, void*) {
    // A state is bound once: a second call does nothing until _onClear has reset _animationData.
    // Nothing is changed when an argument is missing.
    if (!armature || !animationData || _animationData || isInPool() || !armature->getArmatureData()) {
        return;
    }
    _armature = armature;
    _animationData = animationData;
    name = animationData->name;
    playTimes = int(animationData->playTimes);
    const unsigned rate = armature->getArmatureData()->frameRate;
    // Seconds per play: 48 frames at a rate of 24 last 2 seconds. A rate of 0 yields a duration of
    // 0, which _placePlayhead handles as an animation without length.
    _duration = rate > 0 ? double(animationData->frameCount) / double(rate) : 0.0;
    // Timelines by bone and slot index, so a frame looks nothing up.
    const std::vector<Bone*>& bones = armature->getBones();
    const std::vector<Slot*>& slots = armature->getSetupSlots();
    // A null entry means that the animation has no timeline of that kind for the bone or slot. The
    // rows follow the armature's order at this moment, so the indices used in _apply must refer to
    // the same order.
    _boneTimelines.assign(bones.size() * kBoneKinds, nullptr);
    _slotTimelines.assign(slots.size() * kSlotKinds, nullptr);
    _deformTimelines.clear();
    _constraintTimelines.clear();
    _childActionTimelines.clear();
    // Pooled states serve every animation: room for a few deform timelines
    // up front, so a state moving to another animation seldom grows.
    _deformTimelines.reserve(8);
    s_boneNames.build(bones);
    s_slotNames.build(slots);
    for (TimelineData* timeline : animationData->timelines) {
        if (timeline->type == TimelineType::SlotDeform && !timeline->frames.empty()) {
            // The mesh is resolved once here and stored with the entry; _applyDeform later
            // compares it with the mesh the slot really shows. A timeline whose mesh is not found
            // is dropped.
            const MeshDisplayData* mesh =
                armature->getArmatureData()->getMesh(timeline->skin, timeline->target, timeline->display);
            if (mesh) {
                // Start of the entries this timeline adds. Sorting only from here on leaves the
                // entries of earlier timelines where they are.
                const std::size_t first = _deformTimelines.size();
                s_slotNames.find(timeline->target,
                                 [&](std::size_t i) { _deformTimelines.push_back({i, timeline, mesh}); });
                // In slot order, as a walk over the slots gives them.
                std::sort(_deformTimelines.begin() + std::ptrdiff_t(first), _deformTimelines.end(),
                          [](const DeformTimeline& a, const DeformTimeline& b) { return a.slot < b.slot; });
            }
            continue;
        }
        if (timeline->type == TimelineType::IKConstraint && !timeline->frames.empty()) {
            const auto& constraints = armature->getArmatureData()->sortedConstraints;
            // Stores the position within sortedConstraints, the number _applyConstraints compares
            // with its pose index. Constraints that share the target name each receive the
            // timeline.
            for (std::size_t c = 0; c < constraints.size(); ++c) {
                if (constraints[c]->name == timeline->target) {
                    _constraintTimelines.emplace_back(c, timeline);
                }
            }
            continue;
        }
        // Stays negative for types that have no column in the tables, and those are skipped. The
        // action and z-order timelines are fetched from the animation data by _crossFrames and
        // _applyZOrder instead.
        int kind = -1;
        bool bone = true;
        switch (timeline->type) {
        case TimelineType::BoneTranslate: kind = kTranslate; break;
        case TimelineType::BoneRotate: kind = kRotate; break;
        case TimelineType::BoneScale: kind = kScale; break;
        case TimelineType::SlotDisplay: kind = kDisplay; bone = false; break;
        case TimelineType::SlotColor: kind = kColor; bone = false; break;
        default: break;
        }
        if (kind < 0 || timeline->frames.empty()) {
            continue;
        }
        // kDisplay and kTranslate are both 0, so the kind alone does not tell a slot timeline from
        // a bone one.
        if (kind == kDisplay && !bone) {
            const bool acts = std::any_of(timeline->frames.begin(), timeline->frames.end(),
                                          [](const FrameData& frame) { return !frame.actions.empty(); });
            if (acts) {
                // Display timelines whose frames carry actions are listed a second time, paired
                // with the slot, so that _crossFrames walks only those instead of the whole slot
                // table.
                s_slotNames.find(timeline->target,
                                 [&](std::size_t i) { _childActionTimelines.emplace_back(slots[i], timeline); });
            }
        }
        if (bone) {
            s_boneNames.find(timeline->target, [&](std::size_t i) {
                // If two timelines of one kind name the same bone, the later one in the data
                // replaces the earlier; the slot table below behaves the same way.
                _boneTimelines[i * kBoneKinds + std::size_t(kind)] = timeline;
            });
        } else {
            s_slotNames.find(timeline->target, [&](std::size_t i) {
                _slotTimelines[i * kSlotKinds + std::size_t(kind)] = timeline;
            });
        }
    }
}

// Sets up the fade without raising anything. _fadeState is -1 while fading in, 0 when steady and 1
// while fading out; _fadeEvents is -1 until the start event is raised, 0 until the completion
// event and 1 after it. With no fade time the state has full progress at once, and the next
// advanceTime still raises both events.
void AnimationState::_fadeIn(float fadeInTime) {
    fadeTotalTime = fadeInTime > 0.0f ? fadeInTime : 0.0f;
    _fadeTime = 0.0f;
    _fadeEvents = -1;
    if (fadeTotalTime > 0.0f) {
        _fadeState = -1;
        _fadeProgress = 0.0f;
    } else {
        _fadeState = 0;
        _fadeProgress = 1.0f;
    }
}

void AnimationState::fadeOut(float fadeOutTime, bool pausePlayhead) {
    if (!_animationData) {
        return;
    }
    // Written as a negated comparison so that NaN also becomes an immediate fade.
    if (!(fadeOutTime > 0.0f)) {
        fadeOutTime = 0.0f;
    }
    _fadeOutPause = pausePlayhead;
    // Compares the request with the time left: 0.4 seconds into a 0.5 second fade, 0.1 remain, so
    // a request for 0.3 is ignored. The pause flag above has been taken over even then.
    if (_fadeState > 0 && fadeOutTime >= fadeTotalTime - _fadeTime) {
        return;  // already fading out at least as fast
    }
    _fadeState = 1;
    _fadeEvents = -1;
    // The fade starts from the present progress, so a state that is only half faded in goes from
    // 0.5 to 0 without first jumping to 1.
    _fadeStartProgress = _fadeProgress;
    fadeTotalTime = fadeOutTime;
    _fadeTime = 0.0f;
    if (fadeOutTime == 0.0f) {
        // The state is done at once, but stays in Animation's list until the next advance has
        // raised its fade events and removed it.
        _fadeProgress = 0.0f;
    }
}

// With playTimes at 0 the animation loops without end and does not complete.
bool AnimationState::isCompleted() const { return playTimes > 0 && _currentPlayTimes >= playTimes; }

// Derives the visible values from _time: the place within the play and the number of finished
// plays. The total progress is _playsFolded plays plus _time seconds, so both fields have to be
// read and changed together.
void AnimationState::_placePlayhead() {
    const double duration = _duration;
    // Playing backwards stops at zero instead of wrapping into an earlier play.
    if (_time < 0.0) {
        _time = 0.0;
    }
    // An animation without length has nothing to divide by. It counts as completed at once if it
    // has a play count, and rests at time 0 with no plays done if it is endless.
    if (duration <= 0.0) {
        _playsFolded = 0;
        _currentTime = 0.0;
        _currentPlayTimes = playTimes > 0 ? playTimes : 0;
        return;
    }
    // The end is reached: the playhead is pinned there, so 3 plays of 2 seconds stop at 6.
    // _currentTime is set to the full duration and not to the remainder, which would be 0 and show
    // the first frame again.
    if (playTimes > 0 && (_playsFolded >= playTimes || _time >= duration * double(playTimes - _playsFolded))) {
        if (_playsFolded >= playTimes) {
            _playsFolded = playTimes - 1;  // play times lowered below the plays done
        }
        _time = duration * double(playTimes - _playsFolded);
        _currentPlayTimes = playTimes;
        _currentTime = _duration;
        return;
    }
    // With a duration of 2 and _time at 5, two plays are done and _currentTime ends up at 1.
    double plays = std::floor(_time / duration);
    if (plays >= kFoldPlays) {
        // fmod is exact: the place within the play survives any step.
        const double phase = std::fmod(_time, duration);
        const double folded = (_time - phase) / duration;
        // Compares with the room left below kMaxPlays before adding, so the cast and the sum stay
        // within 64 bits.
        _playsFolded = folded >= double(kMaxPlays - _playsFolded) ? kMaxPlays
                                                                   : _playsFolded + std::int64_t(folded);
        _time = phase;
        plays = 0.0;
    }
    const std::int64_t done = _playsFolded + std::int64_t(plays);
    // The count is kept in 64 bits but reported as an int, so it stops at INT_MAX instead of
    // wrapping to a negative number.
    _currentPlayTimes = done < INT_MAX ? int(done) : INT_MAX;
    _currentTime = _time - plays * duration;
}

// Seeks to a time counted from the very start, hence the folded plays are dropped. It does not
// call _crossFrames, so frames that are jumped over raise no events.
void AnimationState::_setTime(double time) {
    _playsFolded = 0;
    _time = time;
    _placePlayhead();
}

void AnimationState::setCurrentTime(float value) {
    // NaN and infinity are refused here, because they would otherwise reach the floor and fmod of
    // _placePlayhead; the playhead stays where it was.
    if (!_animationData || !std::isfinite(value)) {
        return;
    }
    _setTime(double(value));
}

// Moves the fade first, then raises the fade events, then moves the playhead and raises what it
// crossed. Later steps read the fade state the first step leaves behind.
void AnimationState::advanceTime(float passedTime, float) {
    if (!_animationData) {
        return;
    }
    // Negative, NaN or infinite steps count as 0 instead of ending the call, so pending fade
    // events and the START event still come out.
    if (!(passedTime > 0.0f) || !std::isfinite(passedTime)) {
        passedTime = 0.0f;
    }
    if (_fadeState != 0) {
        _fadeTime += passedTime;
        const float done = fadeTotalTime > 0.0f ? std::min(1.0f, _fadeTime / fadeTotalTime) : 1.0f;
        if (_fadeState < 0) {
            _fadeProgress = done;
            if (done >= 1.0f) {
                _fadeState = 0;
            }
        } else {
            // Scales the progress the fade began with: starting from 0.8, a quarter of the way
            // through gives 0.6.
            _fadeProgress = _fadeStartProgress * (1.0f - done);
        }
    }
    const bool fadingOut = _fadeState > 0;
    // fadeOut and _fadeIn only mark the start event as due; it is raised here, once per fade.
    // Since the next test sees the updated _fadeEvents, a fade without duration raises its start
    // and completion in the same call.
    if (_fadeEvents < 0) {
        _fadeEvents = 0;
        _raise(fadingOut ? EventObject::FADE_OUT : EventObject::FADE_IN);
    }
    if (_fadeEvents == 0 && (fadingOut ? _fadeProgress <= 0.0f : _fadeState == 0)) {
        _fadeEvents = 1;
        _raise(fadingOut ? EventObject::FADE_OUT_COMPLETE : EventObject::FADE_IN_COMPLETE);
    }
    const bool paused = fadingOut && _fadeOutPause;
    if (_playheadState == 3 && !paused && std::isfinite(timeScale)) {
        // The first step treats its start time as not yet visited, so an event on the very first
        // frame is raised; later steps leave it out.
        const bool first = !_started;
        if (first) {
            _started = true;
            _raise(EventObject::START);
        }
        // Both values are saved because _placePlayhead may clamp _time or move whole plays from it
        // into _playsFolded, and _crossFrames needs the path from before to after.
        const double before = _time;
        const std::int64_t foldedBefore = _playsFolded;
        _time += double(passedTime) * double(timeScale) * double(_animationData->scale);
        _placePlayhead();
        _crossFrames(before, _time, _playsFolded - foldedBefore, first);
    }
}

// Raises the events between two playhead positions, play by play. t0 is in the numbering before
// folding and t1 in the one after it; `folded` is the number of plays that moved between them.
void AnimationState::_crossFrames(double t0, double t1, std::int64_t folded, bool first) {
    const double duration = _duration;
    // A playhead that stands still or runs backwards raises nothing, except on the first step.
    // After a fold t1 is normally smaller than t0, which is why the comparison applies only when
    // nothing was folded.
    if (duration <= 0.0 || (folded == 0 && (t1 < t0 || (t1 == t0 && !first)))) {
        return;
    }
    const TimelineData* actions = _animationData->getActionTimeline();
    const double rate = double(_armature->getArmatureData()->frameRate);
    // t0 and t1 hold fewer than 2^31 plays (_placePlayhead folds the plays
    // past 2^20, play times bound a completed state's), so their play
    // numbers are exact; only the fold count may be huge.
    double play = std::floor(t0 / duration);
    const double t1Play = std::floor(t1 / duration);
    // Number of play ends passed. With a duration of 2, going from 1.5 to 4.5 moves from play 0 to
    // play 2: two ends, and the loop below visits three plays.
    const std::int64_t ends = folded + std::int64_t(t1Play) - std::int64_t(play);
    // The absolute number of play 0 in the numbering of t0.
    std::int64_t origin = _playsFolded - folded;
    // One advance raises the events of at most the last 16 plays it
    // crosses: counted from the start of the 16th play before t1's.
    constexpr std::int64_t kMaxReported = 16;
    if (ends > kMaxReported) {
        origin = _playsFolded + std::int64_t(t1Play) - kMaxReported;
        // Renumbers the plays so that the reported stretch starts at 0: t1 becomes its place
        // within its own play plus 16 durations. `origin` moves along, so origin + play still
        // gives the absolute play number.
        t1 = t1 - t1Play * duration + double(kMaxReported) * duration;
        t0 = 0.0;
        play = 0.0;
        first = true;
    } else {
        // Puts t1 back into the numbering of t0, so the two can be compared directly.
        t1 += double(folded) * duration;
    }
    const std::int64_t count = std::min(ends, kMaxReported);
    // The start is left out and the end included, so an event exactly on the border between two
    // steps is raised by the first of them and not again by the second.
    auto crossed = [&](double at) { return (first ? at >= t0 : at > t0) && at <= t1; };
    for (std::int64_t k = 0; k <= count; ++k, play += 1.0) {
        const double base = play * duration;
        // Plays are counted from 0, so with playTimes at 3 the last one is number 2. An endless
        // animation has no last play.
        const bool lastPlay = playTimes > 0 && origin + std::int64_t(play) + 1 >= playTimes;
        if (rate > 0.0) {
            // An empty list with static lifetime lets the loop below bind a reference in both
            // cases, without copying the frames.
            static const std::vector<FrameData> kNoFrames;
            for (const FrameData& frame : actions ? actions->frames : kNoFrames) {
                // Event times are seconds from play 0: frame 12 at a rate of 24, in play 1 of a 2
                // second animation, lies at 2.5.
                if (!frame.actions.empty() && crossed(base + double(frame.position) / rate)) {
                    for (const ActionData* action : frame.actions) {
                        _raiseAction(action);
                    }
                }
            }
            for (const auto& slotTimeline : _childActionTimelines) {
                for (const FrameData& frame : slotTimeline.second->frames) {
                    if (!frame.actions.empty() && crossed(base + double(frame.position) / rate)) {
                        for (const ActionData* action : frame.actions) {
                            _armature->_bufferChildPlayAction(slotTimeline.first, action);
                        }
                    }
                }
            }
        }
        // Checked after the play's own frames, so events on its last frame are buffered ahead of
        // the completion event. On the last play the return also keeps frame 0 of a following play
        // from being raised.
        if (crossed(base + duration)) {
            if (lastPlay) {
                _raise(EventObject::COMPLETE);
                return;
            }
            _raise(EventObject::LOOP_COMPLETE);
        }
        if (lastPlay) {
            return;
        }
    }
}

// Buffers the event on the armature instead of calling listeners now, so they don't run in the
// middle of an advance. Without a listener for the type no event object is borrowed.
void AnimationState::_raise(const char* type) {
    IArmatureProxy* proxy = _armature->getProxy();
    if (!proxy || !proxy->hasDBEventListener(type)) {
        return;
    }
    if (auto* event = BaseObject::borrowObject<EventObject>()) {
        event->type = type;
        event->armature = _armature;
        // A plain pointer to this state, and the reason Animation holds on to states that have
        // faded out until its next advance.
        event->animationState = this;
        _armature->_bufferEvent(event);
    }
}

// Sends each kind of action along its own path: Play to the armature's action buffer, Sound to the
// event manager shared through the DragonBones instance, Frame to the listeners on the armature's
// own proxy.
void AnimationState::_raiseAction(const ActionData* action) {
    switch (action->type) {
    case ActionData::Type::Play:
        _armature->_bufferPlayAction(action);
        return;
    case ActionData::Type::Sound: {
        DragonBones* instance = _armature->getDragonBones();
        IEventDispatcher* manager = instance ? instance->getEventManager() : nullptr;
        if (!manager || !manager->hasDBEventListener(EventObject::SOUND_EVENT)) {
            return;
        }
        if (auto* event = BaseObject::borrowObject<EventObject>()) {
            EventObject::actionDataToInstance(action, event, _armature);
            instance->bufferEvent(event);
        }
        return;
    }
    case ActionData::Type::Frame: {
        IArmatureProxy* proxy = _armature->getProxy();
        if (!proxy || !proxy->hasDBEventListener(EventObject::FRAME_EVENT)) {
            return;
        }
        if (auto* event = BaseObject::borrowObject<EventObject>()) {
            EventObject::actionDataToInstance(action, event, _armature);
            event->animationState = this;
            _armature->_bufferEvent(event);
        }
        return;
    }
    }
}

// An empty mask means every bone, so the first name added narrows the state down to that bone. A
// name the armature does not have is ignored, which leaves an empty mask empty.
void AnimationState::addBoneMask(const std::string& boneName, bool recursive) {
    Bone* bone = _armature ? _armature->getBone(boneName) : nullptr;
    if (!bone) {
        return;
    }
    if (!containsBoneMask(boneName)) {
        _boneMask.push_back(boneName);
    }
    if (recursive) {
        for (Bone* other : _armature->getBones()) {
            // The check for names already listed keeps each one in the mask only once, so repeated
            // calls do not make it grow.
            if (bone->contains(other) && !containsBoneMask(other->getName())) {
                _boneMask.push_back(other->getName());
            }
        }
    }
}

void AnimationState::removeBoneMask(const std::string& boneName, bool recursive) {
    // Removed by name before any lookup, so this works even if the armature has no such bone.
    // Taking out the last name leaves the mask empty, and the state animates every bone again.
    _boneMask.erase(std::remove(_boneMask.begin(), _boneMask.end(), boneName), _boneMask.end());
    Bone* bone = recursive && _armature ? _armature->getBone(boneName) : nullptr;
    if (bone) {
        for (Bone* other : _armature->getBones()) {
            if (bone->contains(other)) {
                _boneMask.erase(std::remove(_boneMask.begin(), _boneMask.end(), other->getName()), _boneMask.end());
            }
        }
    }
}

bool AnimationState::containsBoneMask(const std::string& boneName) const {
    return std::find(_boneMask.begin(), _boneMask.end(), boneName) != _boneMask.end();
}

bool AnimationState::animatesBone(const std::string& boneName) const {
    return _boneMask.empty() || containsBoneMask(boneName);
}

// Puts the state back to its defaults for the next borrower. Clearing _animationData is what lets
// init bind it again, and clearing the vectors keeps their storage for reuse. A _fadeEvents of 1
// means that no fade event is due until _fadeIn or fadeOut sets it back.
void AnimationState::_onClear() {
    additiveBlending = false;
    displayControl = true;
    resetToPose = true;
    playTimes = 1;
    layer = 0;
    timeScale = 1.0f;
    weight = 1.0f;
    autoFadeOutTime = -1.0f;
    fadeTotalTime = 0.0f;
    name.clear();
    group.clear();
    _fadeOutPause = false;
    _playheadState = 0;
    _fadeState = 0;
    _fadeEvents = 1;
    _started = false;
    _currentPlayTimes = 0;
    _duration = 0.0;
    _time = 0.0;
    _playsFolded = 0;
    _currentTime = 0.0;
    _fadeTime = 0.0f;
    _fadeProgress = 0.0f;
    _fadeStartProgress = 0.0f;
    _armature = nullptr;
    _animationData = nullptr;
    _boneMask.clear();
    _boneTimelines.clear();
    _slotTimelines.clear();
    _deformTimelines.clear();
    _childActionTimelines.clear();
}

// Animation

void Animation::init(Armature* armature) {
    // Binds to one armature and ignores further calls until _onClear drops the pointer.
    if (!armature || _armature || isInPool()) {
        return;
    }
    _armature = armature;
}

// Returns a reference in every case, so the empty list has to be static. Names set by a
// replacement take precedence over those of the armature data.
const std::vector<std::string>& Animation::getAnimationNames() const {
    static const std::vector<std::string> none;
    if (_animationsReplaced) {
        return _replacedNames;
    }
    return _armature && _armature->getArmatureData() ? _armature->getArmatureData()->animationNames : none;
}

bool Animation::hasAnimation(const std::string& animationName) const { return getAnimationData(animationName); }

AnimationState* Animation::getState(const std::string& animationName) const {
    // Searches from the back, so of several states with this name the one on the highest layer
    // wins, and within a layer the one started last. A state that is fading out is still found.
    for (std::size_t i = _states.size(); i-- > 0;) {
        if (_states[i]->name == animationName) {
            return _states[i];
        }
    }
    return nullptr;
}

bool Animation::isPlaying() const {
    for (AnimationState* state : _states) {
        if (state->isPlaying()) {
            return true;
        }
    }
    return false;
}

// True only if there is at least one state and all of them are completed; a single endless state
// keeps it false.
bool Animation::isCompleted() const {
    for (AnimationState* state : _states) {
        if (!state->isCompleted()) {
            return false;
        }
    }
    return !_states.empty();
}

const std::string& Animation::getLastAnimationName() const { return _lastState ? _lastState->name : kEmptyName; }

// Drops the states at once, without fades or fade events. Clearing _restApplied makes the next
// advance write the pose even though the list is empty; otherwise the last animated pose would
// stay.
void Animation::reset() {
    for (AnimationState* state : _states) {
        state->returnToPoolUnchecked();
    }
    _states.clear();
    _releaseLeaving();
    _lastState = nullptr;
    _restApplied = false;
}

void Animation::_releaseLeaving() {
    for (AnimationState* state : _leaving) {
        state->returnToPoolUnchecked();
    }
    _leaving.clear();
}

// An empty name stops every state; otherwise only the one state getState picks is stopped, even if
// others share the name.
void Animation::stop(const std::string& animationName) {
    if (animationName.empty()) {
        for (AnimationState* state : _states) {
            state->stop();
        }
    } else if (AnimationState* state = getState(animationName)) {
        state->stop();
    }
}

AnimationState* Animation::play(const std::string& animationName, int playTimes) {
    if (animationName.empty()) {
        if (_lastState) {
            // With no name given, a stopped state resumes, a completed one starts over as a new
            // state, and one still playing is returned unchanged. playTimes matters only for the
            // restart.
            if (!_lastState->isPlaying() && !_lastState->isCompleted()) {
                _lastState->play();
            } else if (_lastState->isCompleted()) {
                return fadeIn(_lastState->name, 0.0f, playTimes, 0, "", int(AnimationFadeOutMode::All));
            }
            return _lastState;
        }
        ArmatureData* data = _armature ? _armature->getArmatureData() : nullptr;
        AnimationData* defaultAnimation = _animationsReplaced ? _replacedDefault
                                                              : (data ? data->defaultAnimation : nullptr);
        if (!defaultAnimation) {
            return nullptr;
        }
        return fadeIn(defaultAnimation->name, 0.0f, playTimes, 0, "", int(AnimationFadeOutMode::All));
    }
    return fadeIn(animationName, 0.0f, playTimes, 0, "", int(AnimationFadeOutMode::All));
}

// The given time is the new state's fade-in time, so old and new states cross-fade over the same
// span. Passing true freezes the playheads of the states that are leaving. Modes without a case
// here match nothing.
void Animation::_fadeOutOthers(const AnimationState* keep, int layer, const std::string& group, int mode,
                               float time) {
    for (AnimationState* state : _states) {
        if (state == keep) {
            continue;
        }
        bool match = false;
        switch (AnimationFadeOutMode(mode)) {
        case AnimationFadeOutMode::SameLayer: match = state->layer == layer; break;
        case AnimationFadeOutMode::SameGroup: match = state->group == group; break;
        case AnimationFadeOutMode::SameLayerAndGroup: match = state->layer == layer && state->group == group; break;
        case AnimationFadeOutMode::All:
        case AnimationFadeOutMode::Single: match = true; break;
        default: break;
        }
        if (match) {
            state->fadeOut(time, true);
        }
    }
}

AnimationState* Animation::fadeIn(const std::string& animationName, float fadeInTime, int playTimes, int layer,
                                  const std::string& group, int fadeOutMode) {
    // An unknown name is logged and gives null before anything else happens, so the states already
    // playing go on undisturbed.
    AnimationData* animationData = getAnimationData(animationName);
    if (!animationData) {
        logLine("DragonBones: no animation \"%s\" to play", animationName.c_str());
        return nullptr;
    }
    if (fadeOutMode < 0 || fadeOutMode > int(AnimationFadeOutMode::Single)) {
        fadeOutMode = int(AnimationFadeOutMode::SameLayerAndGroup);
    }
    // Single hands back a running state of the same name as it is: the play count, layer, group
    // and fade time of this call are not applied to it. A state already fading out does not count.
    if (fadeOutMode == int(AnimationFadeOutMode::Single)) {
        for (AnimationState* state : _states) {
            if (state->name == animationName && !state->isFadeOut()) {
                return state;
            }
        }
    }
    // A negative or NaN fade time selects the animation's own; an explicit 0 is kept and starts at
    // full progress.
    if (!(fadeInTime >= 0.0f)) {
        fadeInTime = animationData->fadeInTime;
    }
    // Borrowed before the others are told to fade, so a failure here leaves them playing.
    auto* state = BaseObject::borrowObject<AnimationState>();
    if (!state) {
        return nullptr;
    }
    // Runs while the new state is not yet in _states, so it can't fade itself out and no state has
    // to be excluded.
    _fadeOutOthers(nullptr, layer, group, fadeOutMode, fadeInTime);
    state->init(_armature, animationData);
    state->setHolder(this);
    // Must follow init, which sets the play count from the data. A negative argument keeps that
    // count.
    if (playTimes >= 0) {
        state->playTimes = playTimes;
    }
    state->layer = layer;
    state->group = group;
    state->_fadeIn(fadeInTime);
    state->play();
    // Kept by layer, then in play order.
    auto at = std::upper_bound(_states.begin(), _states.end(), layer,
                               [](int value, const AnimationState* s) { return value < s->layer; });
    // Inserting behind the states of the same layer makes the newest one last there: into layers
    // 0, 0, 1 a new layer 0 state goes to index 2. The binary search needs the list sorted by
    // layer, and _apply relies on equal layers standing together.
    _states.insert(at, state);
    _lastState = state;
    return state;
}

AnimationState* Animation::gotoAndPlayByTime(const std::string& animationName, float time, int playTimes) {
    AnimationState* state = fadeIn(animationName, 0.0f, playTimes, 0, "", int(AnimationFadeOutMode::All));
    if (state) {
        // The seek comes after fadeIn, because init has to set the duration before a time can be
        // placed in it. A negative or NaN time starts at 0.
        state->setCurrentTime(time > 0.0f ? time : 0.0f);
    }
    return state;
}

AnimationState* Animation::gotoAndPlayByFrame(const std::string& animationName, int frame, int playTimes) {
    ArmatureData* data = _armature ? _armature->getArmatureData() : nullptr;
    AnimationState* state = fadeIn(animationName, 0.0f, playTimes, 0, "", int(AnimationFadeOutMode::All));
    if (state) {
        const double rate = data && data->frameRate > 0 ? double(data->frameRate) : 1.0;
        // Limited to 0 up to frameCount, so frame 30 of a 24 frame animation lands on its end.
        frame = std::max(0, std::min(frame, int(state->_animationData->frameCount)));
        // In double: a float time can fall just before the frame (5 / 24)
        // and show the key frame before it.
        state->_setTime(double(frame) / rate);
    }
    return state;
}

AnimationState* Animation::gotoAndPlayByProgress(const std::string& animationName, float progress, int playTimes) {
    AnimationState* state = fadeIn(animationName, 0.0f, playTimes, 0, "", int(AnimationFadeOutMode::All));
    if (state) {
        // Progress outside 0 to 1 is clamped first; with a total time of 2, a progress of 0.25
        // seeks to 0.5.
        state->setCurrentTime(float(clampUnit(progress)) * state->getTotalTime());
    }
    return state;
}

bool Animation::gotoAndStopByTime(const std::string& animationName, float time) {
    // The -1 keeps the play count from the animation data. Stopping comes last, because fadeIn
    // sets the new state playing.
    AnimationState* state = gotoAndPlayByTime(animationName, time, -1);
    if (state) {
        state->stop();
    }
    return state != nullptr;
}

bool Animation::gotoAndStopByFrame(const std::string& animationName, int frame) {
    AnimationState* state = gotoAndPlayByFrame(animationName, frame, -1);
    if (state) {
        state->stop();
    }
    return state != nullptr;
}

bool Animation::gotoAndStopByProgress(const std::string& animationName, float progress) {
    AnimationState* state = gotoAndPlayByProgress(animationName, progress, -1);
    if (state) {
        state->stop();
    }
    return state != nullptr;
}

void Animation::advanceTime(float passedTime) {
    if (!_armature) {
        return;
    }
    // A negative or NaN step, or a time scale that is not finite, counts as no time passed. The
    // call still goes on, so a newly started state is posed even on a step of 0.
    if (!(passedTime > 0.0f) || !std::isfinite(timeScale)) {
        passedTime = 0.0f;
    }
    passedTime *= timeScale > 0.0f ? timeScale : 0.0f;
    // Comes before this step's events are buffered: the states released here were dropped by the
    // previous advance, whose events may have pointed at them.
    _releaseLeaving();
    for (AnimationState* state : _states) {
        state->advanceTime(passedTime);
    }
    // Faded-out states leave; they stay alive until their events are out.
    std::size_t kept = 0;
    for (AnimationState* state : _states) {
        // Both tests are needed, since a state that has just begun to fade in has a progress of 0
        // too. The states that stay are moved forward in place, which keeps the layer order.
        if (state->_fadeState > 0 && state->_fadeProgress <= 0.0f) {
            if (_lastState == state) {
                _lastState = nullptr;
            }
            _leaving.push_back(state);
        } else {
            _states[kept++] = state;
        }
    }
    _states.resize(kept);
    // Without a state the rest pose, once applied, stays: skip the walk over
    // every bone and slot (a still armature's whole frame otherwise).
    if (_states.empty() && _restApplied) {
        return;
    }
    _restApplied = _states.empty();
    _apply();
}

// Bones: layers from the highest down, each taking at most the weight the
// layers above left; additive states add on top. Slots: the latest state
// of the highest layer that controls displays and is not fading out.
void Animation::_apply() {
    const std::vector<Bone*>& bones = _armature->getBones();
    const std::vector<Slot*>& slots = _armature->getSetupSlots();
    const double rate = double(_armature->getArmatureData()->frameRate);
    // Without masks every state animates every bone: names are not needed.
    bool masked = false;
    for (const AnimationState* state : _states) {
        masked = masked || !state->_boneMask.empty();
    }
    // What every bone asks of each state, read once: its weight, its frame
    // position, its timelines and where its layer starts.
    std::vector<ActiveState>& active = _active;
    active.resize(_states.size());
    for (std::size_t i = 0; i < _states.size(); ++i) {
        const AnimationState* state = _states[i];
        ActiveState& a = active[i];
        a.state = state;
        a.timelines = state->_boneTimelines.data();
        a.bones = state->_boneTimelines.size() / kBoneKinds;
        a.weight = double(state->effectiveWeight());
        // Key frames are placed in frame numbers, so the playhead is converted once: 0.5 seconds
        // at a rate of 24 is position 12.
        a.position = state->_currentTime * rate;
        a.additive = state->additiveBlending;
        // Index of the first state on the same layer, copied along from the left neighbour: layers
        // 0, 0, 1 give 0, 0, 2. The loop below uses it to jump from one layer to the next lower
        // one.
        a.layerBegin = i > 0 && _states[i - 1]->layer == state->layer ? active[i - 1].layerBegin : i;
    }
    // The bones and slots of many armatures do not stay cached between
    // frames: ask for what each pass writes or reads a few objects ahead.
    constexpr std::size_t kAhead = 3;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        if (b + kAhead < bones.size()) {
            __builtin_prefetch(&bones[b + kAhead]->animationPose);
        }
        Bone* bone = bones[b];
        const std::string& name = masked ? bone->getName() : kEmptyName;
        double pose[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // x, y, rotation, skew, scale deltas
        double remaining = 1.0;
        std::size_t end = active.size();
        while (end > 0) {
            // One layer: [begin, end).
            const std::size_t begin = active[end - 1].layerBegin;
            double sum = 0.0;
            // First pass over the layer: adds up the weights of the states that take part for this
            // bone. Additive states are left out, as they do not use up any of the remaining
            // weight.
            for (std::size_t i = begin; i < end; ++i) {
                const ActiveState& a = active[i];
                if (!a.additive && a.hasBone(b) && (!masked || a.state->animatesBone(name))) {
                    sum += a.weight;
                }
            }
            // Scales the layer down only if it asks for more than is left: weights adding up to
            // 1.5 with 1 remaining each get 2/3. If they ask for less, the rest passes to the
            // layers below. `remaining` is not negative, so the division happens only with a
            // positive sum.
            const double factor = sum > remaining ? remaining / sum : 1.0;
            for (std::size_t i = begin; i < end; ++i) {
                const ActiveState& a = active[i];
                if (!a.hasBone(b) || (masked && !a.state->animatesBone(name))) {
                    continue;
                }
                const double w = a.weight * (a.additive ? 1.0 : factor);
                if (w == 0.0) {
                    continue;
                }
                const double p = a.position;
                const TimelineData* const* timelines = a.timelines + b * kBoneKinds;
                double v[2];
                if (const TimelineData* t = timelines[kTranslate]) {
                    sample<2>(*t, p, v);
                    pose[0] += w * v[0];
                    pose[1] += w * v[1];
                }
                if (const TimelineData* t = timelines[kRotate]) {
                    sample<2, 2>(*t, p, v);
                    pose[2] += w * v[0];
                    pose[3] += w * v[1];
                }
                if (const TimelineData* t = timelines[kScale]) {
                    sample<2>(*t, p, v);
                    // Scale is blended as its distance from 1, so parts without weight leave it at
                    // 1: a scale of 1.5 at weight 0.5 adds 0.25 and gives 1.25.
                    pose[4] += w * (v[0] - 1.0);
                    pose[5] += w * (v[1] - 1.0);
                }
            }
            // A layer with weight 0.75 leaves 0.25 for those below. At 0 the lower layers get a
            // factor of 0 and are skipped, while their additive states still count.
            remaining = std::max(0.0, remaining - sum);
            end = begin;
        }
        Transform next;
        next.x = float(pose[0]);
        next.y = float(pose[1]);
        next.rotation = float(pose[2]);
        next.skew = float(pose[3]);
        next.scaleX = float(1.0 + pose[4]);
        next.scaleY = float(1.0 + pose[5]);
        Transform& now = bone->animationPose;
        // Compared after rounding to float, the precision that is stored, so a bone whose pose did
        // not change is not marked for an update.
        if (now.x != next.x || now.y != next.y || now.rotation != next.rotation || now.skew != next.skew ||
            now.scaleX != next.scaleX || now.scaleY != next.scaleY) {
            now = next;
            bone->invalidUpdate();
        }
    }
    // Which slots a state's deform timeline names; the others need their
    // offsets read only if this pass may have set them (nothing else does).
    _deformTimed.assign(slots.size(), 0);
    for (const AnimationState* state : _states) {
        for (const AnimationState::DeformTimeline& timeline : state->_deformTimelines) {
            if (timeline.slot < slots.size()) {
                _deformTimed[timeline.slot] = 1;
            }
        }
    }
    _offsetsSet.resize(slots.size(), 1);  // a slot not seen yet: look
    for (std::size_t s = 0; s < slots.size(); ++s) {
        Slot* slot = slots[s];
        // A slot follows the mask through its parent bone. Without masks the name is not looked
        // at, because an empty mask accepts any.
        const std::string& boneName = masked && slot->getParent() ? slot->getParent()->getName() : kEmptyName;
        for (int kind = 0; kind < kSlotKinds; ++kind) {
            const AnimationState* control = nullptr;
            const TimelineData* timeline = nullptr;
            // Slots are not blended: the first match from the top takes full control, even if it
            // is still fading in with little weight.
            for (std::size_t i = _states.size(); i-- > 0;) {
                const AnimationState* state = _states[i];
                timeline = state->_slotTimelines[s * kSlotKinds + std::size_t(kind)];
                if (timeline && state->displayControl && !state->isFadeOut() && state->animatesBone(boneName)) {
                    control = state;
                    break;
                }
            }
            // Without a controlling state the slot keeps the display or color it has; nothing is
            // put back here.
            if (!control) {
                continue;
            }
            const double p = control->_currentTime * rate;
            if (kind == kDisplay) {
                double index = 0.0;
                sample<1>(*timeline, p, &index);
                slot->setDisplayIndex(int(index));
                continue;
            }
            double v[8];
            // The eight values are four multipliers and then four offsets, both in the order
            // alpha, red, green, blue. Multipliers are clamped to 0 to 1, offsets rounded to the
            // nearest integer with halves going up, so 2.5 becomes 3 and -2.5 becomes -2.
            sample<8>(*timeline, p, v);
            ColorTransform color;
            color.alphaMultiplier = float(clampUnit(v[0]));
            color.redMultiplier = float(clampUnit(v[1]));
            color.greenMultiplier = float(clampUnit(v[2]));
            color.blueMultiplier = float(clampUnit(v[3]));
            color.alphaOffset = int(std::floor(v[4] + 0.5));
            color.redOffset = int(std::floor(v[5] + 0.5));
            color.greenOffset = int(std::floor(v[6] + 0.5));
            color.blueOffset = int(std::floor(v[7] + 0.5));
            const ColorTransform& now = slot->getColorTransform();
            if (now.alphaMultiplier != color.alphaMultiplier || now.redMultiplier != color.redMultiplier ||
                now.greenMultiplier != color.greenMultiplier || now.blueMultiplier != color.blueMultiplier ||
                now.alphaOffset != color.alphaOffset || now.redOffset != color.redOffset ||
                now.greenOffset != color.greenOffset || now.blueOffset != color.blueOffset) {
                slot->setColorTransform(color);
            }
        }
        // Has to come after the display index is set, because the offsets depend on the mesh the
        // slot shows now.
        _applyDeform(s, slot, boneName);
    }
    _applyConstraints();
    _applyZOrder();
}

// IK weight and bend: the last state not fading out with a timeline for the
// constraint sets them; none: the data's.
void Animation::_applyConstraints() {
    std::vector<Armature::ConstraintPose>& poses = _armature->_constraintPoses();
    const double rate = double(_armature->getArmatureData()->frameRate);
    for (std::size_t c = 0; c < poses.size(); ++c) {
        const AnimationState* control = nullptr;
        const TimelineData* timeline = nullptr;
        for (std::size_t i = _states.size(); i-- > 0 && !control;) {
            const AnimationState* state = _states[i];
            if (state->isFadeOut()) {
                continue;
            }
            for (const auto& entry : state->_constraintTimelines) {
                if (entry.first == c) {
                    control = state;
                    timeline = entry.second;
                    break;
                }
            }
        }
        Armature::ConstraintPose& pose = poses[c];
        if (!control) {
            // Written back from the data on each pass, so a constraint returns to its own settings
            // as soon as no state controls it.
            pose.weight = pose.data->weight;
            pose.bendPositive = pose.data->bendPositive;
            continue;
        }
        double r = -1.0;
        const std::size_t k = keyFrame(*timeline, control->_currentTime * rate, r);
        const FrameData& frame = timeline->frames[k];
        // A frame without values stands for full weight, here and in the next key used for the
        // blend.
        double weight = frame.values.size() > 0 ? double(frame.values[0]) : 1.0;
        if (r >= 0.0) {
            const FrameData& next = timeline->frames[k + 1];
            weight += ((next.values.size() > 0 ? double(next.values[0]) : 1.0) - weight) * r;
        }
        pose.weight = float(clampUnit(weight));
        // The bend direction can't be blended, so it is taken from the current key until the next
        // one is reached. A frame without a second value bends positive.
        pose.bendPositive = frame.values.size() < 2 || frame.values[1] != 0.0f;
    }
}

// The last controlling state with a deform timeline for the mesh the slot
// shows sets its offsets; none: no offsets.
void Animation::_applyDeform(std::size_t s, Slot* slot, const std::string& boneName) {
    // Most slots have no deform timeline in any state: then nothing
    // controls them, and their display list need not be read; nor their
    // offsets, unless this pass set them before.
    if (!_deformTimed[s]) {
        // The flag is cleared on the first pass without a timeline, so the slot's offsets are
        // examined once and then left alone until a timeline names the slot again.
        if (_offsetsSet[s]) {
            _offsetsSet[s] = 0;
            DeformVertices& deform = slot->getDeformVertices();
            if (!deform.vertices.empty()) {
                deform.vertices.clear();
                deform.offsetsFor = nullptr;
                deform.verticesDirty = true;
            }
        }
        return;
    }
    // Set before the outcome is known, so that a later pass without a timeline looks at the
    // offsets whatever happened here.
    _offsetsSet[s] = 1;
    const std::vector<DisplayEntry>& list = slot->getDisplayList();
    const int index = slot->getDisplayIndex();
    // Stays null unless the index is in range and the entry has data of type Mesh. The search
    // below then does not run, and offsets left from an earlier mesh are cleared.
    const DisplayData* shown = index >= 0 && std::size_t(index) < list.size() && list[std::size_t(index)].data &&
                                       list[std::size_t(index)].data->type == DisplayType::Mesh
                                   ? list[std::size_t(index)].data
                                   : nullptr;
    DeformVertices& deform = slot->getDeformVertices();
    const AnimationState* control = nullptr;
    const AnimationState::DeformTimeline* entry = nullptr;
    for (std::size_t i = _states.size(); shown && i-- > 0 && !control;) {
        const AnimationState* state = _states[i];
        if (!state->displayControl || state->isFadeOut() || !state->animatesBone(boneName)) {
            continue;
        }
        for (const AnimationState::DeformTimeline& timeline : state->_deformTimelines) {
            // Both slot and mesh must match: a slot can switch between meshes, and offsets made
            // for one do not fit the vertices of another.
            if (timeline.slot == s && timeline.mesh == shown) {
                control = state;
                entry = &timeline;
                break;
            }
        }
    }
    if (!control) {
        if (!deform.vertices.empty()) {
            deform.vertices.clear();
            deform.offsetsFor = nullptr;
            deform.verticesDirty = true;
        }
        return;
    }
    const MeshDisplayData* mesh = entry->mesh;
    // Two floats, x and y, per entry. A weighted mesh has one pair for each weight instead of each
    // vertex, so 10 plain vertices need 20 values.
    const std::size_t count = 2 * std::size_t(mesh->weighted ? mesh->weight.count : mesh->vertexCount);
    const double p = control->_currentTime * double(_armature->getArmatureData()->frameRate);
    double r = -1.0;
    const std::size_t k = keyFrame(*entry->timeline, p, r);
    const FrameData& frame = entry->timeline->frames[k];
    const FrameData* next = r >= 0.0 ? &entry->timeline->frames[k + 1] : nullptr;
    _deform.resize(count);
    for (std::size_t j = 0; j < count; ++j) {
        double value = deformValue(frame, j);
        if (next) {
            value += (deformValue(*next, j) - value) * r;
        }
        _deform[j] = float(value);
    }
    // Written only on a change, so unchanged vertices are not marked dirty. The mesh is compared
    // as well, since equal offsets for another mesh still need an update.
    if (deform.offsetsFor != mesh || deform.vertices != _deform) {
        deform.vertices.assign(_deform.begin(), _deform.end());
        deform.offsetsFor = mesh;
        deform.verticesDirty = true;
    }
}

// The last controlling state with a z-order timeline sets the draw order.
void Animation::_applyZOrder() {
    const AnimationState* control = nullptr;
    for (std::size_t i = _states.size(); i-- > 0;) {
        const AnimationState* state = _states[i];
        const TimelineData* timeline = state->_animationData->getZOrderTimeline();
        if (timeline && !timeline->frames.empty() && state->displayControl && !state->isFadeOut()) {
            control = state;
            break;
        }
    }
    // Without a controlling timeline the draw order stays as it was last set.
    if (!control) {
        return;
    }
    const TimelineData& timeline = *control->_animationData->getZOrderTimeline();
    // Required by keyFrame but not used: an order can't be blended, so a key's order holds until
    // the next key.
    double r = -1.0;
    const FrameData& frame =
        timeline.frames[keyFrame(timeline, control->_currentTime * double(_armature->getArmatureData()->frameRate), r)];
    const std::size_t count = _armature->getSetupSlots().size();
    // _order maps each place to a slot, with -1 for a free place, and _placed marks slots that
    // already have one. Together they keep each slot in the order exactly once.
    _order.assign(count, -1);
    _placed.assign(count, 0);
    // The values come in pairs of slot index and shift. A pair that is out of range, repeats a
    // slot or aims at a taken place is skipped, so the first claim wins.
    for (std::size_t i = 0; i + 1 < frame.values.size(); i += 2) {
        const int slot = int(frame.values[i]);
        const int at = slot + int(frame.values[i + 1]);
        if (slot < 0 || std::size_t(slot) >= count || at < 0 || std::size_t(at) >= count || _placed[std::size_t(slot)] ||
            _order[std::size_t(at)] >= 0) {
            continue;
        }
        _order[std::size_t(at)] = slot;
        _placed[std::size_t(slot)] = 1;
    }
    // The other slots fill the free places in setup order. With four slots and slot 3 shifted by
    // -2, slot 3 takes place 1 and the order becomes 0, 3, 1, 2. There are as many free places as
    // unplaced slots, so the inner loop stops before the end of the list.
    std::size_t next = 0;
    for (std::size_t at = 0; at < count; ++at) {
        if (_order[at] >= 0) {
            continue;
        }
        while (_placed[next]) {
            ++next;
        }
        _order[at] = int(next);
        _placed[next] = 1;
    }
    _armature->_setDrawOrder(_order);
}

void Animation::_onClear() {
    reset();
    timeScale = 1.0f;
    _armature = nullptr;
    _animationsReplaced = false;
    _replacedDefault = nullptr;
    _replacedNames.clear();
    _replacedAnimations.clear();
    // Emptied so that the next armature's slots all start with the flag set in _apply and have
    // their offsets looked at once.
    _offsetsSet.clear();
}

}  // namespace dragonBones
