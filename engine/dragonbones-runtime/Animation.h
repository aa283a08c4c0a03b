#pragma once
// Playback: an armature's animation and its animation states. The rules
// (sampling, blending, fading) are FORMAT.md's "Playback" section.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseObject.h"
#include "engine/dragonbones-runtime/SkeletonData.h"

namespace dragonBones {

class Armature;
class Slot;

// Which states a fadeIn fades out.
enum class AnimationFadeOutMode : int { None = 0, SameLayer = 1, SameGroup = 2, SameLayerAndGroup = 3, All = 4,
                                        Single = 5 };

class AnimationState : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(AnimationState)
public:
    bool additiveBlending = false;
    bool displayControl = true;
    bool resetToPose = true;
    int playTimes = 1;  // 0 loops
    int layer = 0;
    float timeScale = 1.0f;
    float weight = 1.0f;
    float autoFadeOutTime = -1.0f;
    float fadeTotalTime = 0.0f;
    std::string name;
    std::string group;

    // Refused (nothing changes) with a missing object or on a live state.
    void init(Armature* armature, AnimationData* animationData, void* config = nullptr);
    void play() { _playheadState = 3; }
    void stop() { _playheadState = 0; }
    // Fades the state out over `fadeOutTime` seconds (0 or less: at once);
    // `pausePlayhead` stops its playhead meanwhile.
    void fadeOut(float fadeOutTime, bool pausePlayhead = true);
    // Advances the fade by `passedTime` and the playhead by `passedTime`
    // times its own time scale; `cacheFrameRate` is unused (no caching).
    void advanceTime(float passedTime, float cacheFrameRate = 0.0f);

    bool isFadeIn() const { return _fadeState < 0; }
    bool isFadeOut() const { return _fadeState > 0; }
    bool isFadeComplete() const { return _fadeState == 0; }
    bool isPlaying() const { return _playheadState == 3 && !isCompleted(); }
    bool isCompleted() const;
    int getCurrentPlayTimes() const { return _currentPlayTimes; }
    float getTotalTime() const { return float(_duration); }
    float getCurrentTime() const { return float(_currentTime); }
    void setCurrentTime(float value);
    const std::string& getName() const { return name; }
    AnimationData* getAnimationData() const { return _animationData; }
    // The fade factor times the weight.
    float effectiveWeight() const { return _fadeProgress * weight; }
    float getFadeProgress() const { return _fadeProgress; }

    // Masks name bones; a state with masks animates only those bones.
    // `recursive` adds or removes the bone's descendants too.
    void addBoneMask(const std::string& boneName, bool recursive = true);
    void removeBoneMask(const std::string& boneName, bool recursive = true);
    bool containsBoneMask(const std::string& boneName) const;
    void removeAllBoneMask() { _boneMask.clear(); }
    // Whether the state animates the bone (no masks: every bone).
    bool animatesBone(const std::string& boneName) const;

protected:
    friend class Animation;
    void _onClear() override;

private:
    struct DeformTimeline {
        std::size_t slot;  // setup index
        const TimelineData* timeline;
        const MeshDisplayData* mesh;
    };

    void _fadeIn(float fadeInTime);
    // Puts the playhead at `time` seconds from the animation's start.
    void _setTime(double time);
    void _placePlayhead();
    // Events of the playhead moving from t0 to t1 (FORMAT.md, Events); t1
    // lies `folded` plays further on than its value says (_placePlayhead
    // folded them away).
    void _crossFrames(double t0, double t1, std::int64_t folded, bool first);
    void _raise(const char* type);
    void _raiseAction(const ActionData* action);
    bool _hasBone(std::size_t index) const {
        const std::size_t at = index * 3;
        return at + 2 < _boneTimelines.size() &&
               (_boneTimelines[at] || _boneTimelines[at + 1] || _boneTimelines[at + 2]);
    }

    bool _fadeOutPause = false;
    int _playheadState = 0;  // 3 playing, 0 stopped
    int _fadeState = 0;      // -1 fading in, 0 done, 1 fading out
    int _fadeEvents = 1;  // -1 the fade's start to raise, 0 its end, 1 none
    bool _started = false;
    int _currentPlayTimes = 0;
    // Kept in double: key frame boundaries fall where the data puts them.
    double _duration = 0.0;
    double _time = 0.0;         // playhead over all plays, less _playsFolded plays
    // Whole plays taken out of _time once it holds many (a state looping
    // for ever keeps its playhead exact); counted in integers, since a
    // double stops counting one by one past 2^53.
    std::int64_t _playsFolded = 0;
    double _currentTime = 0.0;  // within the current play
    float _fadeTime = 0.0f;
    float _fadeProgress = 0.0f;
    float _fadeStartProgress = 0.0f;
    Armature* _armature = nullptr;
    AnimationData* _animationData = nullptr;
    std::vector<std::string> _boneMask;
    // Per bone index: translate, rotate, scale; per slot index: display,
    // colour. Null where the animation has none.
    std::vector<TimelineData*> _boneTimelines;
    std::vector<TimelineData*> _slotTimelines;
    std::vector<DeformTimeline> _deformTimelines;
    // (constraint index in the armature data's order, its IK timeline).
    std::vector<std::pair<std::size_t, const TimelineData*>> _constraintTimelines;
    // 4.5 display timelines whose frames play animations on the slot's
    // child armature.
    std::vector<std::pair<Slot*, const TimelineData*>> _childActionTimelines;
};

class Animation : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(Animation)
public:
    float timeScale = 1.0f;

    // Refused on a live animation or without an armature.
    void init(Armature* armature);
    // Advances every state, drops the faded-out ones and applies the
    // timelines to bones and slots (inside the armature's advance).
    void advanceTime(float passedTime);
    // Pools the states that left in the last advance (after its events).
    void _releaseLeaving();
    void reset();
    // Empty name: stops every state.
    void stop(const std::string& animationName);
    // Empty name: resumes the last state, else plays the default animation.
    AnimationState* play(const std::string& animationName = "", int playTimes = -1);
    AnimationState* fadeIn(const std::string& animationName, float fadeInTime = -1.0f, int playTimes = -1,
                           int layer = 0, const std::string& group = "", int fadeOutMode = 3);
    // Configurations are not supported: always null.
    AnimationState* playConfig(void*) { return nullptr; }
    // No configuration objects: null.
    void* getAnimationConfig() const { return nullptr; }
    AnimationState* gotoAndPlayByTime(const std::string& animationName, float time = 0.0f, int playTimes = -1);
    AnimationState* gotoAndPlayByFrame(const std::string& animationName, int frame = 0, int playTimes = -1);
    AnimationState* gotoAndPlayByProgress(const std::string& animationName, float progress = 0.0f,
                                          int playTimes = -1);
    bool gotoAndStopByTime(const std::string& animationName, float time = 0.0f);
    bool gotoAndStopByFrame(const std::string& animationName, int frame = 0);
    bool gotoAndStopByProgress(const std::string& animationName, float progress = 0.0f);

    AnimationState* getState(const std::string& animationName) const;
    bool hasAnimation(const std::string& animationName) const;
    const std::vector<AnimationState*>& getStates() const { return _states; }
    bool isPlaying() const;
    bool isCompleted() const;
    const std::string& getLastAnimationName() const;
    AnimationState* getLastAnimationState() const { return _lastState; }
    const std::vector<std::string>& getAnimationNames() const;
    Armature* getArmature() const { return _armature; }
    // The animation data played under a name: the armature data's, or the
    // set a factory's replaceAnimation gave (FactoryReplace.cpp).
    AnimationData* getAnimationData(const std::string& animationName) const;
    // With `override` the animations become `source`'s (its default too);
    // without, those of its names not yet present are added.
    void _replaceAnimations(const ArmatureData& source, bool override);

protected:
    friend class Armature;
    void _onClear() override;

private:
    void _fadeOutOthers(const AnimationState* keep, int layer, const std::string& group, int mode, float time);
    void _apply();
    void _applyDeform(std::size_t slotIndex, Slot* slot, const std::string& boneName);
    void _applyZOrder();
    void _applyConstraints();

    Armature* _armature = nullptr;
    AnimationState* _lastState = nullptr;
    bool _restApplied = false;  // the rest pose is applied and no state came since
    // Set by _replaceAnimations; else the armature data's are used.
    bool _animationsReplaced = false;
    AnimationData* _replacedDefault = nullptr;
    std::vector<std::string> _replacedNames;
    std::vector<AnimationData*> _replacedAnimations;
    std::vector<AnimationState*> _states;  // in play order; owned
    std::vector<AnimationState*> _leaving;  // faded out, pooled after dispatch
    std::vector<int> _order;                // draw order scratch
    std::vector<char> _placed;
    std::vector<float> _deform;             // deform scratch
    std::vector<char> _deformTimed;         // per setup slot: a deform timeline names it
    std::vector<char> _offsetsSet;          // per setup slot: its offsets may be set
    // A state as the bone pass reads it (scratch of _apply).
    struct ActiveState {
        const AnimationState* state;
        TimelineData* const* timelines;  // per bone: translate, rotate, scale
        std::size_t bones;               // bones the timelines cover
        double weight;
        double position;  // frames from the animation's start
        std::size_t layerBegin;  // first state of its layer
        bool additive;
        bool hasBone(std::size_t b) const {
            return b < bones && (timelines[b * 3] || timelines[b * 3 + 1] || timelines[b * 3 + 2]);
        }
    };
    std::vector<ActiveState> _active;
    std::vector<float> _weights;            // per bone: weight still free
    std::vector<float> _layerSums;          // per bone: this layer's weight
};

}  // namespace dragonBones
