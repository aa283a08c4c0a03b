/*
 * Drives skeletal armatures frame by frame, from clocks down to bones, and tears them down into
 * object pools. An instance's advance pools the armatures disposed earlier, walks its clock and
 * then hands out its buffered events. An armature's advance starts waiting play actions, samples
 * the animation, updates bones, turns them for IK, updates slots, advances child armatures and
 * only then dispatches its own events. Callbacks may dispose or delete objects in the middle of
 * this, so a shared depth count holds destructive work back until the outermost advance has
 * returned. Buffered events and actions wait in lists that the next step or the next advance
 * drains.
 */
#include "engine/dragonbones-runtime/Armature.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dragonBones {

namespace {

// Bones and slots of many armatures do not stay cached between frames:
// each loop asks for the objects a few places ahead.
template <class T>
void updateLookingAhead(const std::vector<T*>& items) {
    // With 10 items the first loop asks for 0 to 7, and the main loop for 8 and 9 while it updates
    // 0 and 1, so each object is asked for once.
    constexpr std::size_t kAhead = 8;
    T* const* item = items.data();
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count && i < kAhead; ++i) {
        item[i]->prefetchUpdate();
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            item[i + kAhead]->prefetchUpdate();
        }
        item[i]->update();
    }
}

// Advances in progress (instance, clocks, armatures) and what waits for the
// outermost one to return.
struct AdvanceState {
    // Scopes nest: an armature advanced by a clock inside an instance's advance runs at depth 3,
    // and only the drop back to 0 runs `after`.
    int depth = 0;
    std::vector<std::function<void()>> after;
};

AdvanceState& advanceState() {
    // Never deleted, so the state can still be reached while other static objects are being
    // destroyed.
    static AdvanceState* s = new AdvanceState();
    return *s;
}

// Declared first in every advance, so its destructor runs last: nothing of
// the advancing object is touched after deferred work has run.
class AdvanceScope {
public:
    AdvanceScope() { ++advanceState().depth; }
    ~AdvanceScope() {
        AdvanceState& s = advanceState();
        // The depth is already 0 while the tasks run, so isAdvancing() is false for them and a
        // task they hand to runAfterAdvances runs at once.
        if (--s.depth > 0) {
            return;
        }
        // A task may start an advance of its own that queues more work. Swapping the list out
        // keeps this loop's vector unchanged, and the outer test picks up what came in.
        while (!s.after.empty()) {
            std::vector<std::function<void()>> tasks;
            tasks.swap(s.after);
            for (auto& task : tasks) {
                task();
            }
        }
    }
    AdvanceScope(const AdvanceScope&) = delete;
    AdvanceScope& operator=(const AdvanceScope&) = delete;
};

// Shared by all armatures. While a hook is null, replaced textures are stored without that call.
Armature::TextureHook retainTextureHook = nullptr;
Armature::TextureHook releaseTextureHook = nullptr;

template <class T>
void eraseValue(std::vector<T*>& list, T* value) {
    // Removes every occurrence and keeps the order of the rest; with null as the value it closes
    // the holes in a clock's list.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

// Matrix

void Matrix::fromTransform(const Transform& t) {
    // The x axis (a, b) turns by the rotation and the y axis (c, d) by rotation plus skew, both in
    // radians. Rotation 0 with a skew of a quarter turn leaves a = scaleX, b = 0 and gives c =
    // -scaleY, d about 0.
    const float turn = t.rotation + t.skew;
    const float cosR = std::cos(t.rotation);
    const float sinR = std::sin(t.rotation);
    // Without skew the second angle is the first to the bit (-0 + 0 is not):
    // its sine and cosine are the same values, computed once.
    uint32_t turnBits, rotationBits;
    std::memcpy(&turnBits, &turn, 4);
    std::memcpy(&rotationBits, &t.rotation, 4);
    const bool same = turnBits == rotationBits;
    const float cosT = same ? cosR : std::cos(turn);
    const float sinT = same ? sinR : std::sin(turn);
    a = cosR * t.scaleX;
    b = sinR * t.scaleX;
    c = -sinT * t.scaleY;
    d = cosT * t.scaleY;
    tx = t.x;
    ty = t.y;
}

void Matrix::multiply(const Matrix& first, const Matrix& second) {
    // The result applies `second` first and `first` after it, as a parent applied to a local
    // matrix. With first.a = 2, first.c = 0, first.tx = 10 and second.tx = 3, tx becomes 16.
    // Building it in `out` lets either argument be this matrix.
    Matrix out;
    out.a = first.a * second.a + first.c * second.b;
    out.b = first.b * second.a + first.d * second.b;
    out.c = first.a * second.c + first.c * second.d;
    out.d = first.b * second.c + first.d * second.d;
    out.tx = first.a * second.tx + first.c * second.ty + first.tx;
    out.ty = first.b * second.tx + first.d * second.ty + first.ty;
    *this = out;
}

// EventObject

const char* const EventObject::START = "start";
const char* const EventObject::LOOP_COMPLETE = "loopComplete";
const char* const EventObject::COMPLETE = "complete";
const char* const EventObject::FADE_IN = "fadeIn";
const char* const EventObject::FADE_IN_COMPLETE = "fadeInComplete";
const char* const EventObject::FADE_OUT = "fadeOut";
const char* const EventObject::FADE_OUT_COMPLETE = "fadeOutComplete";
const char* const EventObject::FRAME_EVENT = "frameEvent";
const char* const EventObject::SOUND_EVENT = "soundEvent";

void EventObject::actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature) {
    // With a missing argument the instance stays as it was. `slot` and `animationState` are not
    // written here, so the caller sets them where they apply.
    if (!data || !instance || !armature) {
        return;
    }
    // Whatever is not a sound is reported as a frame event, play actions included.
    instance->type = data->type == ActionData::Type::Sound ? SOUND_EVENT : FRAME_EVENT;
    instance->name = data->name;
    instance->armature = armature;
    instance->actionData = data;
    instance->data = data->data;
    instance->bone = data->boneName.empty() ? nullptr : armature->getBone(data->boneName);
}

void EventObject::_onClear() {
    type.clear();
    name.clear();
    armature = nullptr;
    bone = nullptr;
    slot = nullptr;
    animationState = nullptr;
    actionData = nullptr;
    data = nullptr;
}

// IAnimatable and WorldClock

void IAnimatable::setClock(WorldClock* value) {
    if (value == _clock) {
        return;
    }
    if (value) {
        // add() leaves the old clock and sets `_clock` itself. If it refuses, the object stays on
        // the clock it had.
        value->add(this);
    } else if (_clock) {
        _clock->remove(this);
    }
}

WorldClock* WorldClock::getStaticClock() {
    static WorldClock* clock = new WorldClock();
    return clock;
}

WorldClock::WorldClock(float startTime) : time(startTime) {}

WorldClock::~WorldClock() {
    // Unlinks the objects first, so none keeps a pointer to a clock that is gone.
    clear();
    if (_clock) {
        _clock->remove(this);
    }
}

void WorldClock::advanceTime(float passedTime) {
    if (_advancing) {
        return;
    }
    AdvanceScope scope;
    // Written as a negated test so that NaN becomes 0 along with negative times. The walk still
    // happens with 0, so the objects are updated without moving on.
    if (!(passedTime > 0.0f)) {
        passedTime = 0.0f;
    }
    // Scales multiply through nested clocks: 0.1 s on a clock at 2 passes 0.2 on, and a nested
    // clock at 0.5 passes 0.1 to its own objects.
    passedTime *= timeScale;
    time += passedTime;
    _advancing = true;
    // Removal during the walk leaves a hole; additions join at the end and
    // are advanced in this same walk.
    for (std::size_t i = 0; i < _animatebles.size(); ++i) {
        if (IAnimatable* animatable = _animatebles[i]) {
            animatable->advanceTime(passedTime);
        }
    }
    _advancing = false;
    // Holes are closed only after the walk, since closing them earlier would shift the indices it
    // uses.
    if (_hasHoles) {
        eraseValue(_animatebles, static_cast<IAnimatable*>(nullptr));
        _hasHoles = false;
    }
}

bool WorldClock::contains(const IAnimatable* value) const {
    // Null is turned down first, so a hole left by a removal never counts as a match.
    return value && std::find(_animatebles.begin(), _animatebles.end(), value) != _animatebles.end();
}

// Walks from the clock to be joined up through its owners. If A holds B and A is to join B, the
// walk goes B, then A, meets `this` and refuses.
bool WorldClock::_mayJoinClock(WorldClock* clock) const {
    // A clock may not advance itself, directly or through nested clocks.
    for (const WorldClock* at = clock; at; at = at->_clock) {
        if (at == this) {
            return false;
        }
    }
    return true;
}

bool WorldClock::add(IAnimatable* value) {
    if (!value || contains(value)) {
        return false;
    }
    if (!value->_mayJoinClock(this)) {
        logLine("DragonBones: the clock refused an object it may not advance");
        return false;
    }
    // Done after all refusals, so a refused object keeps its old clock, and an accepted one is on
    // one clock at a time.
    if (value->_clock) {
        value->_clock->remove(value);
    }
    _animatebles.push_back(value);
    value->_clock = this;
    return true;
}

void WorldClock::remove(IAnimatable* value) {
    if (!value) {
        return;
    }
    auto found = std::find(_animatebles.begin(), _animatebles.end(), value);
    if (found == _animatebles.end()) {
        return;
    }
    // Erasing during the walk would move the next object into the place just visited, and it would
    // miss its advance.
    if (_advancing) {
        *found = nullptr;
        _hasHoles = true;
    } else {
        _animatebles.erase(found);
    }
    value->_clock = nullptr;
}

void WorldClock::clear() {
    // Taking the list away first also ends a walk in progress, which then sees an empty list. The
    // objects are unlinked, not destroyed.
    std::vector<IAnimatable*> taken;
    taken.swap(_animatebles);
    _hasHoles = false;
    for (IAnimatable* animatable : taken) {
        if (animatable) {
            animatable->_clock = nullptr;
        }
    }
}

// DragonBones

const char* const DragonBones::VERSION = "5.6.300";

DragonBones::DragonBones(IEventDispatcher* eventManager) : _eventManager(eventManager) {}

DragonBones::~DragonBones() {
    // Clearing an armature clears the child armatures its slots hold and
    // takes each out of this list.
    while (!_armatures.empty()) {
        Armature* armature = _armatures.back();
        armature->returnToPoolUnchecked();
        // An armature that did not take itself out of the list is removed by hand; otherwise the
        // loop would meet it for ever.
        if (!_armatures.empty() && _armatures.back() == armature) {
            _armatures.pop_back();
        }
    }
    _objects.clear();
    for (EventObject* event : _events) {
        event->returnToPoolUnchecked();
    }
    _events.clear();
}

void DragonBones::advanceTime(float passedTime) {
    if (_advancing) {
        return;
    }
    AdvanceScope scope;
    _advancing = true;
    // Armatures disposed during the advance below stay in the list until the next one, so pointers
    // held by running loops remain usable.
    clearDisposed();
    _clock.advanceTime(passedTime);
    // Events that listeners buffer during dispatch land in the other list and go out in the next
    // advance. An event without a listener is still pooled.
    _dispatching.swap(_events);
    for (EventObject* event : _dispatching) {
        if (_eventManager && _eventManager->hasDBEventListener(event->type)) {
            _eventManager->dispatchDBEvent(event->type, event);
        }
        event->returnToPoolUnchecked();
    }
    _dispatching.clear();
    _advancing = false;
}

void DragonBones::bufferEvent(EventObject* value) {
    // Each entry is pooled once after dispatch, so an event listed twice would go back to the pool
    // twice.
    if (value && std::find(_events.begin(), _events.end(), value) == _events.end()) {
        _events.push_back(value);
    }
}

void DragonBones::clearDisposed() {
    // Lists swapped with members keep their capacity: a steady frame
    // allocates nothing.
    _clearing.swap(_objects);
    // Clearing an armature erases it from `_objects` through _forget(); walking the swapped-out
    // list keeps that from disturbing this loop.
    for (Armature* armature : _clearing) {
        armature->returnToPoolUnchecked();
    }
    _clearing.clear();
}

void DragonBones::_bufferObject(Armature* value) {
    if (std::find(_objects.begin(), _objects.end(), value) != _objects.end()) {
        return;
    }
    // Bounds the waiting list for an instance that is not being advanced. During an advance
    // nothing is pooled here, because its loops may still use these armatures. The new armature is
    // added afterwards, so its own dispose() can finish first.
    if (_objects.size() >= kMaxWaitingArmatures && !isAdvancing()) {
        clearDisposed();
    }
    _objects.push_back(value);
}

void DragonBones::_forget(Armature* value) {
    eraseValue(_armatures, value);
    eraseValue(_objects, value);
}

bool DragonBones::isAdvancing() { return advanceState().depth > 0; }

void DragonBones::runAfterAdvances(std::function<void()> task) {
    // Outside an advance the task runs before this returns, so the caller may not use anything the
    // task destroys.
    if (isAdvancing()) {
        advanceState().after.push_back(std::move(task));
    } else {
        task();
    }
}

void DragonBones::requestDelete(DragonBones* instance) {
    if (instance) {
        // Lets a listener ask for the deletion of the very instance that is calling it; the delete
        // waits for the outermost advance to end.
        runAfterAdvances([instance] { delete instance; });
    }
}

// Armature

void Armature::setReplacedTextureHooks(TextureHook retain, TextureHook release) {
    // Set both before any texture is replaced: a texture taken under one pair of hooks would
    // otherwise be released under another.
    retainTextureHook = retain;
    releaseTextureHook = release;
}

bool Armature::init(ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones) {
    // A live or pooled armature is refused before anything is written. Only _onClear() makes an
    // armature ready for another init().
    if (_armatureData || isInPool() || !armatureData || armatureData->isInPool()) {
        logLine("DragonBones: armature init refused");
        return false;
    }
    _armatureData = armatureData;
    _proxy = proxy;
    _display = display;
    _dragonBones = dragonBones;
    _disposed = false;
    _cacheFrameRate = armatureData->frameRate;
    // Room for a frame's events and actions, so steady frames allocate nothing.
    _events.reserve(16);
    _dispatching.reserve(16);
    _playActions.reserve(4);
    _childPlayActions.reserve(4);
    if (DragonBonesData* data = armatureData->parent) {
        // Balanced by the releaseUse() near the end of _onClear(); it keeps the armature data
        // alive for as long as this armature points to it.
        data->retainUse();
    }
    _animation = BaseObject::borrowObject<Animation>();
    if (_animation) {
        _animation->init(this);
        _animation->setHolder(this);
    }
    if (_dragonBones) {
        _dragonBones->_armatures.push_back(this);
    }
    // The proxy is told last, when the data, the animation and the instance's list are already in
    // place.
    if (_proxy) {
        _proxy->dbInit(this);
    }
    return true;
}

void Armature::_useTextureAtlas(TextureAtlasData* value) {
    // An atlas is retained once however often it is used, to match the single release in
    // _onClear().
    if (value && _armatureData && std::find(_atlases.begin(), _atlases.end(), value) == _atlases.end()) {
        value->retainUse();
        _atlases.push_back(value);
    }
}

void Armature::_useDragonBonesData(DragonBonesData* value) {
    // The armature's own data is left out because init() already holds a use of it.
    if (!value || !_armatureData || value == _armatureData->parent ||
        std::find(_borrowedData.begin(), _borrowedData.end(), value) != _borrowedData.end()) {
        return;
    }
    value->retainUse();
    _borrowedData.push_back(value);
}

void Armature::setCacheFrameRate(unsigned value) {
    _cacheFrameRate = value;
    for (Slot* slot : _slots) {
        // Goes through every entry of the display list, so child armatures that are not showing
        // now get the rate too.
        for (const DisplayEntry& entry : slot->getDisplayList()) {
            if (entry.armature) {
                entry.armature->setCacheFrameRate(value);
            }
        }
    }
}

bool Armature::_addBone(Bone* value) {
    // setHolder() stands last because it changes the bone: it runs only when all other checks have
    // passed.
    if (!value || value->getArmature() != this || value->getHolder() ||
        std::find(_bones.begin(), _bones.end(), value) != _bones.end() || !value->setHolder(this)) {
        logLine("DragonBones: _addBone refused");
        return false;
    }
    // The list order is the update order, so a parent must be added before its children.
    _bones.push_back(value);
    // A constraint's bones below are found again with the new bone.
    _constraintsFound = false;
    return true;
}

bool Armature::_addSlot(Slot* value) {
    if (!value || value->getArmature() != this || value->getHolder() ||
        std::find(_slots.begin(), _slots.end(), value) != _slots.end() || !value->setHolder(this)) {
        logLine("DragonBones: _addSlot refused");
        return false;
    }
    // `_slots` is the draw order and gets rearranged, while `_setupSlots` keeps the order of
    // adding, which setup indices refer to.
    _slots.push_back(value);
    _setupSlots.push_back(value);
    return true;
}

void Armature::_setDrawOrder(const std::vector<int>& setupIndices) {
    // setupIndices[i] names the setup slot drawn at place i, so {2, 0, 1} draws slot 2 first, then
    // 0, then 1. The caller must name every slot exactly once; a list of another length is
    // ignored.
    if (setupIndices.size() != _setupSlots.size()) {
        return;
    }
    bool same = true;
    for (std::size_t i = 0; i < setupIndices.size() && same; ++i) {
        same = _slots[i] == _setupSlots[std::size_t(setupIndices[i])];
    }
    if (same) {
        return;
    }
    for (std::size_t i = 0; i < setupIndices.size(); ++i) {
        Slot* slot = _setupSlots[std::size_t(setupIndices[i])];
        _slots[i] = slot;
        // Only slots whose place changed are marked: going from {0, 1, 2} to {1, 0, 2} touches the
        // first two and leaves the third alone.
        if (slot->_zOrder != int(i)) {
            slot->_zOrder = int(i);
            slot->_zOrderDirty = true;
        }
    }
}

void Armature::_bufferPlayAction(const ActionData* action) {
    if (action && _armatureData) {
        _playActions.push_back(action);
    }
}

void Armature::_bufferChildPlayAction(Slot* slot, const ActionData* action) {
    if (slot && action && _armatureData) {
        _childPlayActions.emplace_back(slot, action);
    }
}

void Armature::_bufferEvent(EventObject* value) {
    if (!value) {
        return;
    }
    // The armature owns an event from this call on, so without data, when no advance would ever
    // dispatch it, it goes straight back to the pool.
    if (!_armatureData) {
        value->returnToPoolUnchecked();
        return;
    }
    _events.push_back(value);
}

void Armature::advanceTime(float passedTime) {
    if (_lockUpdate || _disposed || !_armatureData) {
        return;
    }
    AdvanceScope scope;
    _lockUpdate = true;
    // Play actions crossed in the last advance (or buffered by scripts).
    if (_animation) {
        for (const ActionData* action : _playActions) {
            // Uses fadeIn's defaults: the fade time is passed as -1, on layer 0, fading out states
            // of the same layer and group.
            _animation->fadeIn(action->name);
        }
        for (EventObject* action : _actions) {
            if (action->actionData && action->actionData->type == ActionData::Type::Play) {
                _animation->fadeIn(action->actionData->name);
            }
        }
    }
    _playActions.clear();
    _actions.clear();
    if (!_constraintsFound) {
        _findConstraints();
    }
    if (_animation) {
        _animation->advanceTime(passedTime);
    }
    // Constrained bones start from their parents every advance: the pass
    // below turns them again from there.
    for (const ConstraintPose& ik : _constraints) {
        // The IK pass turns the global matrix in place. Without a fresh start, a still bone 40
        // degrees off its target at weight 0.5 would turn 20 degrees, then 10, then 5, and creep
        // onto the target instead of staying halfway.
        ik.bone->invalidUpdate();
        if (ik.parent) {
            ik.parent->invalidUpdate();
        }
    }
    updateLookingAhead(_bones);
    if (!_constraints.empty()) {
        _applyConstraints();
    }
    // Slots come after the IK pass so that they follow the bones' final matrices.
    updateLookingAhead(_slots);
    // The child plays at the start of its advance below, as an armature's
    // own play actions do at the start of its next one.
    for (const auto& play : _childPlayActions) {
        // The child is looked up now, after the slots were updated, so the action reaches the
        // child armature showing at this moment; with none showing it is dropped.
        if (Armature* child = play.first->getChildArmature()) {
            child->_bufferPlayAction(play.second);
        }
    }
    _childPlayActions.clear();
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        if (Armature* child = _slots[i]->getChildArmature()) {
            // Children get the same time as this armature, not scaled by its animation, and
            // dispatch their events before the parent's.
            child->advanceTime(passedTime);
        }
    }
    // From its own list: callbacks may play, fade, stop or dispose. Both
    // lists keep their capacity, so a steady frame allocates nothing.
    _dispatching.swap(_events);
    for (std::size_t i = 0; i < _dispatching.size(); ++i) {
        EventObject* event = _dispatching[i];
        // Tested for each event: once a listener disposes the armature, the remaining events are
        // pooled without being dispatched.
        if (!_disposed && _proxy && _proxy->hasDBEventListener(event->type)) {
            _proxy->dispatchDBEvent(event->type, event);
        }
    }
    for (EventObject* event : _dispatching) {
        event->returnToPoolUnchecked();
    }
    _dispatching.clear();
    if (_animation) {
        // Events can point to animation states, so states that have left are pooled only after the
        // last listener has run.
        _animation->_releaseLeaving();
    }
    // Still locked: a script called back from the render may not advance
    // this armature again.
    if (_proxy && !_disposed) {
        _proxy->dbUpdate();
    }
    _lockUpdate = false;
}

void Armature::_bufferAction(EventObject* action, bool append) {
    if (!action || !_armatureData || std::find(_actions.begin(), _actions.end(), action) != _actions.end()) {
        return;
    }
    if (append) {
        _actions.push_back(action);
    } else {
        _actions.insert(_actions.begin(), action);
    }
}

void Armature::dispose() {
    if (!_armatureData || _disposed) {
        return;
    }
    // Set before the calls below, so a dispose() that comes back here returns at once. Bones,
    // slots and data stay until _onClear().
    _disposed = true;
    if (_clock) {
        _clock->remove(this);
    }
    if (_parent) {
        Slot* parent = _parent;
        // Cleared before the slot is told, so neither side follows the link back again.
        _parent = nullptr;
        parent->_forgetChild(this);
    }
    if (_dragonBones) {
        _dragonBones->_bufferObject(this);
    } else {
        // No instance to clear it: once no advance runs any more.
        DragonBones::runAfterAdvances([this] {
            // By the time this runs the armature may already have been pooled, or even borrowed
            // again. _onClear() resets `_disposed`, so a reused armature is left alone.
            if (!isInPool() && _disposed) {
                returnToPoolUnchecked();
            }
        });
    }
}

void Armature::invalidUpdate(const std::string& boneName, bool updateSlot) {
    for (Bone* bone : _bones) {
        // An empty name stands for all bones, and below for all slots, even those without a parent
        // bone.
        if (boneName.empty() || bone->getName() == boneName) {
            bone->invalidUpdate();
        }
    }
    if (updateSlot) {
        for (Slot* slot : _slots) {
            if (boneName.empty() || (slot->getParent() && slot->getParent()->getName() == boneName)) {
                slot->invalidUpdate();
            }
        }
    }
}

Bone* Armature::getBone(const std::string& name) const {
    for (Bone* bone : _bones) {
        if (bone->getName() == name) {
            return bone;
        }
    }
    return nullptr;
}

Slot* Armature::getSlot(const std::string& name) const {
    // Searched in draw order, so if two slots share a name the one drawn first is found.
    for (Slot* slot : _slots) {
        if (slot->getName() == name) {
            return slot;
        }
    }
    return nullptr;
}

Slot* Armature::getSlotByDisplay(void* display) const {
    // Without this, a null display would match the first slot whose getDisplay() is null.
    if (!display) {
        return nullptr;
    }
    for (Slot* slot : _slots) {
        if (slot->getDisplay() == display) {
            return slot;
        }
    }
    return nullptr;
}

Bone* Armature::getBoneByDisplay(void* display) const {
    Slot* slot = getSlotByDisplay(display);
    return slot ? slot->getParent() : nullptr;
}

const std::string& Armature::getName() const {
    // Gives a cleared armature a string that outlives the call, since a reference is returned.
    static const std::string empty;
    return _armatureData ? _armatureData->name : empty;
}

void Armature::setReplacedTexture(void* value) {
    if (value == _replacedTexture) {
        return;
    }
    // The new texture is retained and stored before the old one is released, so the release hook
    // never runs while the old pointer is still in the field.
    if (value && retainTextureHook) {
        retainTextureHook(value);
    }
    void* replaced = _replacedTexture;
    _replacedTexture = value;
    if (replaced && releaseTextureHook) {
        releaseTextureHook(replaced);
    }
}

void Armature::setClock(WorldClock* value) {
    if (value && !_mayJoinClock(value)) {
        logLine("DragonBones: setClock refused for a child or disposed armature");
        return;
    }
    IAnimatable::setClock(value);
}

void Armature::_onClear() {
    if (_clock) {
        _clock->remove(this);
    }
    if (_parent) {
        Slot* parent = _parent;
        _parent = nullptr;
        // When the parent slot itself is already pooled, it is not called any more.
        if (!parent->isInPool()) {
            parent->_forgetChild(this);
        }
    }
    if (_dragonBones) {
        _dragonBones->_forget(this);
    }
    // Slots first: they clear the child armatures they hold.
    std::vector<Slot*> slots;
    // `_setupSlots` holds each slot once. Moving the lists to locals lets calls made during the
    // clearing find them empty rather than half walked.
    slots.swap(_setupSlots);
    _slots.clear();
    for (Slot* slot : slots) {
        slot->returnToPoolUnchecked();
    }
    std::vector<Bone*> bones;
    bones.swap(_bones);
    for (Bone* bone : bones) {
        bone->returnToPoolUnchecked();
    }
    for (EventObject* event : _events) {
        event->returnToPoolUnchecked();
    }
    _events.clear();
    for (EventObject* event : _dispatching) {
        event->returnToPoolUnchecked();
    }
    _dispatching.clear();
    _actions.clear();
    _playActions.clear();
    _childPlayActions.clear();
    _constraints.clear();
    _constraintsFound = false;
    if (_animation) {
        Animation* animation = _animation;
        _animation = nullptr;
        animation->returnToPoolUnchecked();
    }
    if (_replacedTexture) {
        void* replaced = _replacedTexture;
        _replacedTexture = nullptr;
        if (releaseTextureHook) {
            releaseTextureHook(replaced);
        }
    }
    IArmatureProxy* proxy = _proxy;
    _proxy = nullptr;
    if (proxy) {
        // At this point bones, slots and animation are gone, but the armature data and the display
        // are still set.
        proxy->dbClear();
    }
    std::vector<TextureAtlasData*> atlases;
    atlases.swap(_atlases);
    // Uses of the data are given up last, after the objects built on it. The armature data's
    // parent is read below before its own use is released.
    ArmatureData* armatureData = _armatureData;
    _armatureData = nullptr;
    for (TextureAtlasData* atlas : atlases) {
        atlas->releaseUse();
    }
    std::vector<DragonBonesData*> borrowed;
    borrowed.swap(_borrowedData);
    for (DragonBonesData* data : borrowed) {
        data->releaseUse();
    }
    if (armatureData && armatureData->parent) {
        armatureData->parent->releaseUse();
    }
    _flipX = false;
    _flipY = false;
    // An armature cleared in the middle of its advance would otherwise come out of the pool locked
    // and ignore every advance.
    _lockUpdate = false;
    _disposed = false;
    _cacheFrameRate = 0;
    _display = nullptr;
    _dragonBones = nullptr;
}

}  // namespace dragonBones

namespace dragonBones {

namespace {

// Into [−π, π).
double wrapPi(double r) {
    // Makes a turn take the short way round: 3.5 lies one full turn too far and becomes about
    // -2.78. Exactly π becomes -π.
    constexpr double kPi = 3.14159265358979323846;
    return r - 2.0 * kPi * std::floor((r + kPi) / (2.0 * kPi));
}

// Turns `bone` by `weight` of the way that points its x axis at (x, y).
void aim(Bone* bone, double x, double y, double weight) {
    const Matrix& m = bone->globalTransformMatrix;
    // A target on the bone's own origin gives no direction, so the bone keeps its angle.
    if (x == double(m.tx) && y == double(m.ty)) {
        return;
    }
    const double alpha = std::atan2(double(m.b), double(m.a));
    const double beta = std::atan2(y - double(m.ty), x - double(m.tx));
    // With the x axis at 10 degrees, the target at 50 and weight 0.5, the bone turns by 20
    // degrees.
    bone->_turnGlobal(weight * wrapPi(beta - alpha));
}

}  // namespace

void Bone::_turnGlobal(double delta) {
    Matrix& m = globalTransformMatrix;
    const double c = std::cos(delta), s = std::sin(delta);
    // All four values are copied before any is written, since each result needs the old ones. The
    // position is left alone, so the bone turns about its own origin, and both axes turn together,
    // which keeps scale and skew.
    const double a = m.a, b = m.b, cc = m.c, d = m.d;
    m.a = float(c * a - s * b);
    m.b = float(s * a + c * b);
    m.c = float(c * cc - s * d);
    m.d = float(s * cc + c * d);
    // The matrix was changed directly, so what updateGlobalTransform() keeps in step with it is
    // refreshed now or marked stale.
    if (_globalKept) {
        updateGlobalTransform();
    } else {
        _globalStale = true;
    }
    _changed = true;
}

// The data's IK constraints whose bones this armature has; found once.
void Armature::_findConstraints() {
    // Set before the search, so a constraint that lacks its bones is logged once and not every
    // frame; adding a bone starts a new search.
    _constraintsFound = true;
    _constraints.clear();
    if (!_armatureData) {
        return;
    }
    for (const ConstraintData* data : _armatureData->sortedConstraints) {
        if (!data->bone || !data->target) {
            continue;
        }
        ConstraintPose pose{data, getBone(data->bone->name), nullptr, getBone(data->target->name), data->weight,
                            data->bendPositive, {}};
        // A chain of 1 makes it a two-bone constraint that also turns the bone's parent; with
        // other values the bone alone is aimed.
        if (pose.bone && data->chain == 1) {
            pose.parent = pose.bone->getParent();
        }
        if (!pose.bone || !pose.target || (data->chain == 1 && !pose.parent)) {
            logLine("DragonBones: IK constraint \"%s\" lacks its bones in armature \"%s\"", data->name.c_str(),
                    getName().c_str());
            continue;
        }
        // Parents come before their children in the bone list, so this
        // order recomputes each bone after the one it hangs from.
        const Bone* moved = pose.parent ? pose.parent : pose.bone;
        for (Bone* bone : _bones) {
            // The constrained bone is left out because recomputing it from its parent after the
            // aim would undo the turn. In the two-bone case the parent's other branches are
            // included, as they move with it.
            if (bone != pose.bone && moved->contains(bone)) {
                pose.below.push_back(bone);
            }
        }
        _constraints.push_back(std::move(pose));
    }
}

// FORMAT.md, "Pose": each constraint in order turns its bones, then every
// descendant is recomputed from its parent.
void Armature::_applyConstraints() {
    for (const ConstraintPose& ik : _constraints) {
        const double w = double(ik.weight);
        if (!(w > 0.0)) {
            continue;
        }
        // Read after the earlier constraints have run, so a target they moved is followed, and
        // copied before this constraint turns anything.
        const double tx = double(ik.target->globalTransformMatrix.tx);
        const double ty = double(ik.target->globalTransformMatrix.ty);
        if (ik.parent) {
            const Matrix& p = ik.parent->globalTransformMatrix;
            const Matrix& q = ik.bone->globalTransformMatrix;
            const double px = p.tx, py = p.ty;
            // l1 is the distance between the two joints, l2 the second bone's length under its
            // global x scale, and d the distance from the first joint to the target.
            const double l1 = std::hypot(double(q.tx) - px, double(q.ty) - py);
            const double l2 = double(ik.bone->getBoneData()->length) * std::hypot(double(q.a), double(q.b));
            const double d = std::hypot(tx - px, ty - py);
            if (l1 > 0.0 && d > 0.0) {
                // The law of cosines gives the angle at the first joint. For l1 = 3, l2 = 4, d = 5
                // the cosine is 18 / 30 = 0.6, about 53 degrees. A target out of reach, d = 10,
                // gives 1.55, which is cut to 1 and stretches the chain straight towards it.
                const double cosA = std::max(-1.0, std::min(1.0, (l1 * l1 + d * d - l2 * l2) / (2.0 * l1 * d)));
                const double bend = std::acos(cosA);
                const double phi = std::atan2(ty - py, tx - px);
                // The two solutions mirror each other across the line to the target: at 90 degrees
                // with a bend of 53, the first bone goes to 37 or to 143.
                const double theta = ik.bendPositive ? phi - bend : phi + bend;
                // Measured towards the second joint, not along the parent's x axis, because the
                // child need not sit on that axis.
                const double alpha = std::atan2(double(q.ty) - py, double(q.tx) - px);
                ik.parent->_turnGlobal(w * wrapPi(theta - alpha));
            }
            // The second bone must be moved with its turned parent first, as aim() below works
            // from its new position and angle.
            ik.bone->_recomputeGlobal();
        }
        aim(ik.bone, tx, ty, w);
        for (Bone* bone : ik.below) {
            bone->_recomputeGlobal();
        }
    }
}

}  // namespace dragonBones
