#pragma once
// The skeleton node with animations: a SpineRenderer that owns an animation
// state for its skeleton. Each frame it renders the pose it has, then
// advances and applies the state, so a frame shows the pose computed in the
// frame before. Listeners run synchronously inside the state's calls.
// Main thread only.

#include "engine/spine-adaptor/SpineRenderer.h"

#include <functional>
#include <string>

namespace spine {

using StartListener = std::function<void(spTrackEntry*)>;
using InterruptListener = std::function<void(spTrackEntry*)>;
using EndListener = std::function<void(spTrackEntry*)>;
using DisposeListener = std::function<void(spTrackEntry*)>;
using CompleteListener = std::function<void(spTrackEntry*)>;
using EventListener = std::function<void(spTrackEntry*, spEvent*)>;

// Listeners of one entry, reached through the entry's renderer object by
// onTrackEntryEvent (nothing here attaches them).
struct TrackEntryListeners {
    StartListener startListener;
    InterruptListener interruptListener;
    EndListener endListener;
    DisposeListener disposeListener;
    CompleteListener completeListener;
    EventListener eventListener;
};

class SpineAnimation : public SpineRenderer {
public:
    static SpineAnimation* create();
    static SpineAnimation* createWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                              float scale = 1);
    static SpineAnimation* createWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                float scale = 1);

    SpineAnimation();
    SpineAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SpineAnimation() override;

    void update(float dt) override;
    // Creates the animation state when the node has skeleton data and no
    // state yet.
    void initialize() override;

    // Null (or nothing done) for a negative track, a missing name (logged),
    // or a node without state.
    spTrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    spTrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    spAnimation* findAnimation(const std::string& name) const;
    void setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);
    spTrackEntry* getCurrent(int trackIndex = 0) const;
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    spAnimationState* getState() const { return _state; }

    void setStartListener(const StartListener& listener) { _startListener = listener; }
    void setInterruptListener(const InterruptListener& listener) { _interruptListener = listener; }
    void setEndListener(const EndListener& listener) { _endListener = listener; }
    void setDisposeListener(const DisposeListener& listener) { _disposeListener = listener; }
    void setCompleteListener(const CompleteListener& listener) { _completeListener = listener; }
    void setEventListener(const EventListener& listener) { _eventListener = listener; }

    virtual void onAnimationStateEvent(spTrackEntry* entry, int type, spEvent* event);
    virtual void onTrackEntryEvent(spTrackEntry* entry, int type, spEvent* event);

protected:
    void onSkeletonReplacing() override;

    spAnimationState* _state = nullptr;
    bool _ownsAnimationStateData = false;
    StartListener _startListener;
    InterruptListener _interruptListener;
    EndListener _endListener;
    DisposeListener _disposeListener;
    CompleteListener _completeListener;
    EventListener _eventListener;

private:
    class StateCall;
    void disposeState();
};

} // namespace spine
