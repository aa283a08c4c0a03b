/*
 * Runs an animation state on top of the skeleton renderer. update lets SpineRenderer go first,
 * then advances the state, applies it to the skeleton and recomputes the world transforms. Events
 * raised inside state calls come back through stateListener to onAnimationStateEvent, which picks
 * the node's matching listener. StateCall guards those calls, because a listener may release the
 * node or call back into it. The state is built from the skeleton's data, so disposeState runs in
 * the destructor and in the hook for a skeleton being replaced.
 */
#include "engine/spine-adaptor/SpineAnimation.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"

namespace spine {

namespace {

// initialize stores the node in rendererObject before it sets this listener, so the cast finds a
// SpineAnimation. The call is virtual, so a subclass can take the events over.
void stateListener(spAnimationState* state, int type, spTrackEntry* entry, spEvent* event) {
    static_cast<SpineAnimation*>(state->rendererObject)->onAnimationStateEvent(entry, type, event);
}

// Calls a copy: a listener may replace itself while it runs.
template <typename F, typename... Args>
void call(const F& listener, Args... args) {
    // Calling an empty std::function would throw, so an unset listener is skipped.
    if (listener) {
        F copy = listener;
        copy(args...);
    }
}

// A template because it needs only the member names: it serves both the references gathered in
// onAnimationStateEvent and a TrackEntryListeners.
template <typename Listeners>
void dispatch(const Listeners& l, spTrackEntry* entry, int type, spEvent* event) {
    switch (type) {
    case SP_ANIMATION_START: call(l.startListener, entry); break;
    case SP_ANIMATION_INTERRUPT: call(l.interruptListener, entry); break;
    case SP_ANIMATION_END: call(l.endListener, entry); break;
    case SP_ANIMATION_COMPLETE: call(l.completeListener, entry); break;
    case SP_ANIMATION_DISPOSE: call(l.disposeListener, entry); break;
    case SP_ANIMATION_EVENT: call(l.eventListener, entry, event); break;
    default: break;
    }
}

} // namespace

// Around every state call that can reach a listener: loads are refused
// (they would free what the state walks), and the node holds itself, so a
// listener that lets it go cannot free it in the middle of the call.
class SpineAnimation::StateCall {
public:
    // The earlier flag is kept for nesting: when a listener inside update calls setAnimation, the
    // inner guard restores true and only the outer one restores false.
    explicit StateCall(SpineAnimation* node) : _node(node), _wasBusy(node->_busy) {
        node->retain();
        node->_busy = true;
    }
    ~StateCall() {
        _node->_busy = _wasBusy;
        // The hold is given up later, not at once: if a listener dropped the last other reference,
        // a plain release would destroy the node while its own member function is still running.
        _node->autorelease();
    }

private:
    SpineAnimation* _node;
    bool _wasBusy;
};

SpineAnimation* SpineAnimation::create() {
    auto* node = new SpineAnimation();
    node->autorelease();
    return node;
}

SpineAnimation* SpineAnimation::createWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                   float scale) {
    auto* node = new SpineAnimation();
    // The node is fully constructed here, so a virtual initialize during the load reaches the
    // override in this class, unlike in the loading constructor.
    node->initWithJsonFile(skeletonDataFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SpineAnimation* SpineAnimation::createWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile,
                                                     float scale) {
    auto* node = new SpineAnimation();
    node->initWithBinaryFile(skeletonDataFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SpineAnimation::SpineAnimation() = default;

// While the base constructor runs, virtual calls stop at SpineRenderer, so its load cannot create
// the state. Calling initialize here makes up for that, and runs SpineRenderer::initialize a
// second time.
SpineAnimation::SpineAnimation(const std::string& skeletonDataFile, const std::string& atlasFile, float scale)
    : SpineRenderer(skeletonDataFile, atlasFile, scale) {
    // The renderer's load ran its own initialize; the state comes now.
    if (_skeleton) {
        initialize();
    }
}

// In the destructor's body the listener members and the base's skeleton still exist; the state has
// to go before them.
SpineAnimation::~SpineAnimation() { disposeState(); }

void SpineAnimation::disposeState() {
    if (!_state) {
        return;
    }
    // Read first, because the data is reached only through the state that is about to be freed.
    spAnimationStateData* data = _ownsAnimationStateData ? _state->data : nullptr;
    // Frees the entries without calling listeners (the dispose hook runs).
    spAnimationState_dispose(_state);
    spAnimationStateData_dispose(data);
    _state = nullptr;
    _ownsAnimationStateData = false;
}

void SpineAnimation::onSkeletonReplacing() { disposeState(); }

void SpineAnimation::initialize() {
    SpineRenderer::initialize();
    // A repeated call keeps the existing state with its tracks; without a skeleton there is no
    // data to build one from.
    if (_state || !_skeleton) {
        return;
    }
    _ownsAnimationStateData = true;
    _state = spAnimationState_create(spAnimationStateData_create(_skeleton->data));
    _state->rendererObject = this;
    _state->listener = stateListener;
}

void SpineAnimation::update(float dt) {
    // Covers the whole frame, so the members read after the renderer's update and the state calls
    // still belong to a living node.
    StateCall call(this);
    SpineRenderer::update(dt);
    // A paused node has still had its renderer update above; only its pose stands still.
    if (_paused || !_state || !_skeleton) {
        return;
    }
    // The time scale affects the animation only: a dt of 0.02 at scale 2 advances the state by
    // 0.04, while the renderer got 0.02.
    spAnimationState_update(_state, dt * _timeScale);
    spAnimationState_apply(_state, _skeleton);
    // apply changes the bones' local poses; the next frame draws from the world transforms, so
    // they must be recomputed after it.
    spSkeleton_updateWorldTransform(_skeleton);
}

spTrackEntry* SpineAnimation::setAnimation(int trackIndex, const std::string& name, bool loop) {
    if (!_state || !_skeleton || trackIndex < 0) {
        return nullptr;
    }
    spAnimation* animation = spSkeletonData_findAnimation(_skeleton->data, name.c_str());
    if (!animation) {
        engine::log("Spine: Animation not found: %s", engine::clipForLog(name).c_str());
        return nullptr;
    }
    // Starting an animation can raise events before this returns. The entry belongs to the state
    // and is freed with it, so callers must not keep it past a skeleton change.
    StateCall call(this);
    return spAnimationState_setAnimation(_state, trackIndex, animation, loop);
}

spTrackEntry* SpineAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    if (!_state || !_skeleton || trackIndex < 0) {
        return nullptr;
    }
    spAnimation* animation = spSkeletonData_findAnimation(_skeleton->data, name.c_str());
    if (!animation) {
        engine::log("Spine: Animation not found: %s", engine::clipForLog(name).c_str());
        return nullptr;
    }
    // Needed only from here on: the lookups above cannot reach a listener.
    StateCall call(this);
    return spAnimationState_addAnimation(_state, trackIndex, animation, loop, delay);
}

// Unlike setAnimation, a missing name is not logged.
spAnimation* SpineAnimation::findAnimation(const std::string& name) const {
    return _skeleton ? spSkeletonData_findAnimation(_skeleton->data, name.c_str()) : nullptr;
}

// The mixes live in the state's data, which disposeState frees, so they must be set again after
// the skeleton is replaced.
void SpineAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    if (_state) {
        spAnimationStateData_setMixByName(_state->data, fromAnimation.c_str(), toAnimation.c_str(), duration);
    }
}

spTrackEntry* SpineAnimation::getCurrent(int trackIndex) const {
    return _state ? spAnimationState_getCurrent(_state, trackIndex) : nullptr;
}

void SpineAnimation::clearTracks() {
    if (!_state) {
        return;
    }
    // Clearing ends the entries that are playing, which raises events.
    StateCall call(this);
    spAnimationState_clearTracks(_state);
}

void SpineAnimation::clearTrack(int trackIndex) {
    if (!_state || trackIndex < 0) {
        return;
    }
    StateCall call(this);
    spAnimationState_clearTrack(_state, trackIndex);
}

void SpineAnimation::onAnimationStateEvent(spTrackEntry* entry, int type, spEvent* event) {
    // Holds references, so gathering the listeners copies none of them; call copies just the one
    // that fires.
    struct Own {
        const StartListener& startListener;
        const InterruptListener& interruptListener;
        const EndListener& endListener;
        const DisposeListener& disposeListener;
        const CompleteListener& completeListener;
        const EventListener& eventListener;
    } own{_startListener, _interruptListener, _endListener, _disposeListener, _completeListener, _eventListener};
    dispatch(own, entry, type, event);
}

void SpineAnimation::onTrackEntryEvent(spTrackEntry* entry, int type, spEvent* event) {
    // An entry without listeners is ignored. Anything else in its renderer object must be a
    // TrackEntryListeners, as the cast cannot check it.
    if (!entry || !entry->rendererObject) {
        return;
    }
    dispatch(*static_cast<TrackEntryListeners*>(entry->rendererObject), entry, type, event);
}

} // namespace spine
