#pragma once
// The armature side of the runtime: the shared instance, the world clock,
// armatures, bones and slots. Main thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/Animation.h"
#include "engine/dragonbones-runtime/BaseObject.h"
#include "engine/dragonbones-runtime/SkeletonData.h"
#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {

class Armature;
class Bone;
class DragonBones;
class Slot;
class WorldClock;

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Matrix {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    void identity() { *this = Matrix(); }
    // From translation, rotation, skew (radians) and scale.
    void fromTransform(const Transform& t);
    // this = first * second
    void multiply(const Matrix& first, const Matrix& second);
};

class EventObject : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(EventObject)
public:
    static const char* const START;
    static const char* const LOOP_COMPLETE;
    static const char* const COMPLETE;
    static const char* const FADE_IN;
    static const char* const FADE_IN_COMPLETE;
    static const char* const FADE_OUT;
    static const char* const FADE_OUT_COMPLETE;
    static const char* const FRAME_EVENT;
    static const char* const SOUND_EVENT;

    // Fills `instance` from the action (FORMAT.md, Actions); a missing
    // argument does nothing.
    static void actionDataToInstance(const ActionData* data, EventObject* instance, Armature* armature);

    std::string type;
    std::string name;
    Armature* armature = nullptr;
    Bone* bone = nullptr;
    Slot* slot = nullptr;
    // The raising state; alive until the event is dispatched. Null for
    // sound events (dispatched after the armature's advance).
    AnimationState* animationState = nullptr;
    const ActionData* actionData = nullptr;  // not owned
    UserData* data = nullptr;  // not owned

    Armature* getArmature() const { return armature; }
    Bone* getBone() const { return bone; }
    Slot* getSlot() const { return slot; }
    AnimationState* getAnimationState() const { return animationState; }

protected:
    void _onClear() override;
};

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    virtual bool hasDBEventListener(const std::string& type) const = 0;
    virtual void dispatchDBEvent(const std::string& type, EventObject* value) = 0;
    virtual void addDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) = 0;
    virtual void removeDBEventListener(const std::string& type, const std::function<void(EventObject*)>& listener) = 0;
};

class Animation;

class IArmatureProxy : public IEventDispatcher {
public:
    virtual void dbInit(Armature* armature) = 0;
    virtual void dbClear() = 0;
    virtual void dbUpdate() = 0;
    virtual void dispose(bool disposeProxy = true) = 0;
    virtual Armature* getArmature() const = 0;
    virtual Animation* getAnimation() const = 0;
};

// What a clock advances.
class IAnimatable {
public:
    virtual ~IAnimatable() = default;
    virtual void advanceTime(float passedTime) = 0;
    virtual WorldClock* getClock() const { return _clock; }
    // Moves the object to `value` (null: off every clock).
    virtual void setClock(WorldClock* value);

protected:
    friend class WorldClock;
    // False for objects a clock may not advance (a child armature).
    virtual bool _mayJoinClock(WorldClock*) const { return true; }
    WorldClock* _clock = nullptr;
};

class WorldClock : public IAnimatable {
public:
    // The process-wide clock scripts may use; the shared instance has its own.
    static WorldClock* getStaticClock();

    explicit WorldClock(float time = 0.0f);
    ~WorldClock() override;
    WorldClock(const WorldClock&) = delete;
    WorldClock& operator=(const WorldClock&) = delete;

    float time = 0.0f;
    float timeScale = 1.0f;

    // Seconds; NaN and negative values advance by 0. Nested calls do nothing.
    void advanceTime(float passedTime) override;
    bool contains(const IAnimatable* value) const;
    // False (nothing changes) for null, an object already here, a clock that
    // would nest in itself, or an object a clock may not advance.
    bool add(IAnimatable* value);
    void remove(IAnimatable* value);
    void clear();

protected:
    bool _mayJoinClock(WorldClock* clock) const override;

private:
    std::vector<IAnimatable*> _animatebles;
    bool _advancing = false;
    bool _hasHoles = false;
};

// The shared instance: a clock, an event manager, and the armatures made
// with it. Deleting it clears every armature it made.
class DragonBones {
public:
    static const char* const VERSION;

    explicit DragonBones(IEventDispatcher* eventManager);
    ~DragonBones();
    DragonBones(const DragonBones&) = delete;
    DragonBones& operator=(const DragonBones&) = delete;

    // Pools the armatures disposed since the last call, advances the clock,
    // then hands buffered events to the event manager. Nested calls do nothing.
    void advanceTime(float passedTime);
    void bufferEvent(EventObject* value);
    WorldClock* getClock() { return &_clock; }
    IEventDispatcher* getEventManager() const { return _eventManager; }

    // Deletes the instance now, or, while any advance runs, once the
    // outermost one has returned.
    static void requestDelete(DragonBones* instance);
    // Runs `task` now, or once the outermost advance has returned.
    static void runAfterAdvances(std::function<void()> task);
    static bool isAdvancing();

    // Disposed armatures that wait for the next advance to clear them; past
    // this many (no advance comes while the manager does not update, as on a
    // pause screen) they are cleared when the next one is disposed, outside
    // any advance.
    static constexpr size_t kMaxWaitingArmatures = 64;

private:
    friend class Armature;
    void _bufferObject(Armature* value);
    void _forget(Armature* value);
    // Pools the disposed armatures that wait.
    void clearDisposed();

    WorldClock _clock;
    IEventDispatcher* _eventManager;
    std::vector<Armature*> _armatures;  // made with this instance, not yet cleared
    std::vector<Armature*> _objects;    // disposed, to clear at the next advance
    std::vector<EventObject*> _events;
    std::vector<Armature*> _clearing;
    std::vector<EventObject*> _dispatching;
    bool _advancing = false;
};

// Bones and slots share a global transform and a matrix.
class TransformObject : public BaseObject {
public:
    Matrix globalTransformMatrix;

protected:
    // Beside the matrix, in the object's first cache line with the class
    // header: the render reads both for every slot every frame.
    Armature* _armature = nullptr;

public:
    Transform global;
    Transform offset;
    // The data's transform (setup pose); null until initialised.
    const Transform* origin = nullptr;
    void* userData = nullptr;

    Armature* getArmature() const { return _armature; }
    const Transform* getOrigin() const { return origin; }
    // `global` is filled from the matrix only once something asked for it
    // here (the angles cost two atan2 per bone or slot and frame that most
    // games never read); from then on at every update.
    Transform* getGlobal() {
        if (_globalStale) {
            _globalStale = false;
            updateGlobalTransform();
        }
        _globalKept = true;
        return &global;
    }
    Transform* getOffset() { return &offset; }
    Matrix* getGlobalTransformMatrix() { return &globalTransformMatrix; }
    // Fills `global` from the matrix.
    void updateGlobalTransform();

protected:
    void _onClear() override;
    // `global` was asked for; `global` lags the matrix.
    bool _globalKept = false;
    bool _globalStale = false;
};

enum class OffsetMode : int { None = 0, Additive = 1, Override = 2 };

class Bone : public TransformObject {
    DRAGONBONES_BIND_CLASS_TYPE(Bone)
public:
    OffsetMode offsetMode = OffsetMode::Additive;
    // What the animation sets this advance: positions and angles add to the
    // setup pose, scales multiply it.
    Transform animationPose;

    // Refused (false, nothing changes) on a live bone, without data or
    // armature, or when the armature lacks the data's parent.
    bool init(BoneData* boneData, Armature* armature);
    // Inline: a still bone, most of them in most frames, costs its flags.
    void update() {
        if (_boneData && (_transformDirty || (_parent && _parent->_changed))) {
            _transformDirty = false;
            _computeGlobal();
            _changed = true;
        } else if (_changed) {
            // Written only when set: a still bone's line stays clean.
            _changed = false;
        }
    }
    void invalidUpdate() { _transformDirty = true; }
    // True for a descendant of this bone (not for the bone itself).
    bool contains(const Bone* value) const;
    // Constraints are applied by the armature after every bone's update.
    void updateByConstraint() {}
    // The armature's constraint pass: the matrix from the parent again, or
    // turned by `delta` radians about its origin; `global` follows.
    void _recomputeGlobal() {
        _computeGlobal();
        _changed = true;
    }
    void _turnGlobal(double delta);

    BoneData* getBoneData() const { return _boneData; }
    Bone* getParent() const { return _parent; }
    const std::string& getName() const;
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    int getOffsetMode() const { return static_cast<int>(offsetMode); }
    void setOffsetMode(int value) { offsetMode = static_cast<OffsetMode>(value); _transformDirty = true; }
    // Recomputed in the current advance (read by children and slots).
    bool changedThisUpdate() const { return _changed; }
    // Asks the cache for what update() reads (the armature's loop runs it a
    // few bones ahead: the bones of many armatures do not stay cached).
    void prefetchUpdate() const { __builtin_prefetch(&_boneData); }

protected:
    void _onClear() override;

private:
    void _computeGlobal();
    void _computeGlobalMatrix();

    // What a still bone's update, its slots' updates and the render read,
    // in one aligned block that no cache line boundary splits: the matrix
    // line is read only when the bone moves.
    alignas(32) BoneData* _boneData = nullptr;
    Bone* _parent = nullptr;
    bool _visible = true;
    bool _transformDirty = true;
    bool _changed = false;
};

// One entry of a slot's display list.
struct DisplayEntry {
    DisplayType type = DisplayType::Image;
    DisplayData* data = nullptr;         // the skin's; may be null
    TextureData* texture = nullptr;      // image and mesh
    Armature* armature = nullptr;        // child armature; held by the slot
};

// The mesh a slot shows, its deform offsets and weighting bones.
struct DeformVertices {
    MeshDisplayData* verticesData = nullptr;
    std::vector<float> vertices;  // deform offsets; empty for none
    std::vector<Bone*> bones;     // weighted meshes: the weight's bones
    bool verticesDirty = false;
    // The mesh the animation wrote `vertices` for: they survive the
    // display change to it in the same advance.
    const MeshDisplayData* offsetsFor = nullptr;

    void clear() {
        verticesData = nullptr;
        vertices.clear();
        bones.clear();
        verticesDirty = false;
        offsetsFor = nullptr;
    }
    bool isBonesUpdate() const;
};

// The runtime's slot; the engine's subclass draws it through the hooks,
// which an update calls in this order: display change (reaching
// _updateFrame), draw order, visibility, blend mode, colour, mesh,
// transform.
class Slot : public TransformObject {
public:
    // Refused on a live slot, without data, or for an armature that is not
    // initialised or lacks the data's parent bone. Adds the slot to it.
    bool init(SlotData* slotData, Armature* armature, void* rawDisplay, void* meshDisplay);
    // Inline: a still region slot, most of them in most frames, costs its
    // flags and its bone's.
    void update() {
        if (_slotData && !(_displayDirty | _zOrderDirty | _visibleDirty | _blendModeDirty | _colorDirty |
                           _transformDirty | bool(_meshData) | _parent->changedThisUpdate())) {
            return;
        }
        updateChanged();
    }

    SlotData* getSlotData() const { return _slotData; }
    Bone* getParent() const { return _parent; }
    const std::string& getName() const;
    // Inline: the render asks for every slot every frame.
    bool getVisible() const { return _visible && (!_parent || _parent->getVisible()); }
    void setVisible(bool value);
    int getDisplayIndex() const { return _displayIndex; }
    // A change also ends a display hidden by setDisplay(null).
    void setDisplayIndex(int value);
    const std::vector<DisplayEntry>& getDisplayList() const { return _displayList; }
    // The current display object: the raw or mesh display, a child
    // armature's display, or null.
    void* getDisplay() const { return _display; }
    void* getRawDisplay() const { return _rawDisplay; }
    void* getMeshDisplay() const { return _meshDisplay; }
    // With the armature type, a proxy bound to an armature shows that
    // armature here; null shows nothing until the display index changes; an
    // unbound proxy, another type, or an armature that would make a cycle or
    // is shown elsewhere changes nothing (false).
    bool setDisplay(IArmatureProxy* value, DisplayType type);
    Armature* getChildArmature() const { return _childArmature; }
    TextureData* getTextureData() const { return _textureData; }
    DisplayData* getDisplayData() const { return _displayData; }
    int getBlendMode() const { return _blendMode; }
    void setBlendMode(int value);
    const ColorTransform& getColorTransform() const { return _colorTransform; }
    // Multipliers are clamped to 0..1.
    void setColorTransform(const ColorTransform& value);
    float getPivotX() const { return _pivotX; }
    float getPivotY() const { return _pivotY; }
    DeformVertices& getDeformVertices() { return _deformVertices; }
    void invalidUpdate() { _transformDirty = true; }
    // Asks the cache for the fields update() reads when nothing changed
    // (the armature's loop runs it a few slots ahead).
    // Everything an unchanged slot's update reads is in one line.
    void prefetchUpdate() const { __builtin_prefetch(&_displayDirty); }
    bool isEngineSlot() const { return _engineSlot; }

    // Hit tests (HitTest.cpp) against the bounding box shown at the last
    // advance, in armature space; FORMAT.md "Hit tests". The points given
    // receive where the segment meets the box's boundary and the normals'
    // angles there, when it meets it; otherwise they are left as they are.
    BoundingBoxDisplayData* getBoundingBoxData() const;
    bool containsPoint(float x, float y) const;
    int intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                          Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) const;
    // The factory's replace step (FactoryReplace.cpp): entry `index` takes
    // `value`, the list growing with empty entries to reach it.
    void _replaceDisplayEntry(std::size_t index, const DisplayEntry& value);

    // Scripts' text, kept with the slot; nothing in the runtime reads it
    // (which states set displays is each state's `displayControl`).
    std::string displayController;
    // Null empties place `index` of the display list (-1: the shown one,
    // or 0 when nothing is shown; the list grows up to 256 places). Display
    // data is built into displays by the factory (replaceDisplay): any
    // other value is refused (false, one log line).
    bool replaceDisplayData(DisplayData* value, int index);
    // Puts this slot at place `value` of its armature's draw order (0 the
    // back), the others keeping their order; false when the place is out of
    // range or already this slot's. The z-order timeline of a playing
    // animation sets the order again at the next advance.
    bool _setZorder(int value);
    // The slot's global matrix (and the engine's drawing transform) from
    // its bone's current matrix, now rather than at the next update; other
    // pending changes are applied with it.
    void updateTransformAndMatrix();
    // The engine's colour hook: applies the colour transform to what it draws.
    virtual void _updateColor() = 0;

    // The factory's build step: takes the child armatures of the list.
    void _setDisplayList(const std::vector<DisplayEntry>& value);

protected:
    friend class Armature;
    friend class Bone;
    void _onClear() override;

    virtual void _initDisplay(void* value, bool isRetain) = 0;
    virtual void _disposeDisplay(void* value, bool isRelease) = 0;
    virtual void _onUpdateDisplay() = 0;
    virtual void _addDisplay() = 0;
    virtual void _replaceDisplay(void* value, bool isArmatureDisplay) = 0;
    virtual void _removeDisplay() = 0;
    virtual void _updateZOrder() = 0;
    virtual void _updateFrame() = 0;
    virtual void _updateMesh() = 0;
    virtual void _updateTransform() = 0;
    virtual void _identityTransform() = 0;
    virtual void _updateVisible() = 0;
    virtual void _updateBlendMode() = 0;

    void updateChanged();
    void _updateDisplay();
    void _updatePivot();
    void _releaseChild(Armature* child, bool dispose);
    // An armature of this slot's list is going away.
    void _forgetChild(Armature* child);

    int _displayIndex = -1;
    int _zOrder = 0;
    float _pivotX = 0.0f;
    float _pivotY = 0.0f;
    ColorTransform _colorTransform;
    DisplayData* _displayData = nullptr;
    DeformVertices _deformVertices;
    void* _rawDisplay = nullptr;
    void* _meshDisplay = nullptr;
    void* _display = nullptr;
    std::vector<DisplayEntry> _displayList;
    // The display data's transform as a matrix, and the transform it was
    // made from.
    Matrix _displayMatrix;
    Transform _displayMatrixFrom;
    bool _displayMatrixValid = false;

    // What an unchanged slot's update and the render read, in one cache
    // line at the end of the object, where the engine's subclass puts its
    // own render fields next: the slots of many armatures do not stay
    // cached from one frame to the next. 56 bytes; keep it within a line.
    alignas(64) bool _displayDirty = false;
    bool _zOrderDirty = false;
    bool _visibleDirty = false;
    bool _blendModeDirty = false;
    bool _colorDirty = false;
    bool _transformDirty = false;
    bool _visible = true;
    bool _displayHidden = false;
    int _blendMode = 0;
    // Set once by the engine's slot class: the render tells its slots by
    // this byte rather than by the class query, which reads the object's
    // first line.
    bool _engineSlot = false;
    SlotData* _slotData = nullptr;
    Bone* _parent = nullptr;
    MeshDisplayData* _meshData = nullptr;
    TextureData* _textureData = nullptr;
    Armature* _childArmature = nullptr;
};

class Armature : public BaseObject, public IAnimatable {
    DRAGONBONES_BIND_CLASS_TYPE(Armature)
public:
    using TextureHook = void (*)(void*);
    // The adaptor's retain and release of the replaced texture.
    static void setReplacedTextureHooks(TextureHook retain, TextureHook release);

    // Refused on a live armature or without data. Calls the proxy's dbInit;
    // counts the armature as a user of its skeleton data.
    bool init(ArmatureData* armatureData, IArmatureProxy* proxy, void* display, DragonBones* dragonBones);
    // Animation, bones, slots, child armatures, events, then the proxy's
    // dbUpdate. Nested calls and disposed armatures do nothing.
    void advanceTime(float passedTime) override;
    // Off its clock and out of the slot that shows it; cleared at the
    // instance's next advance (at once without instance and advance).
    void dispose();
    void invalidUpdate(const std::string& boneName = "", bool updateSlot = false);

    // Only bones and slots initialised for this armature and not yet added.
    bool _addBone(Bone* value);
    bool _addSlot(Slot* value);
    // A buffered play action (its `actionData`) plays at the start of the
    // next advance; the event object stays the caller's.
    void _bufferAction(EventObject* action, bool append);
    // The animation's side: a play action crossed, an event raised (taken).
    void _bufferPlayAction(const ActionData* action);
    // A 4.5 slot frame's play action, for the child armature the slot shows
    // once this advance has set its display.
    void _bufferChildPlayAction(Slot* slot, const ActionData* action);
    void _bufferEvent(EventObject* value);
    // Slots in the order they were added (the setup draw order).
    const std::vector<Slot*>& getSetupSlots() const { return _setupSlots; }
    // Draws the slots in this order of setup indices (a permutation).
    void _setDrawOrder(const std::vector<int>& setupIndices);
    std::size_t bufferedActionCount() const { return _actions.size(); }
    // Constraints come from the armature data only: refused.
    bool _addConstraint(ConstraintData*) { return false; }
    // The weight and bend of each IK constraint of the data (in its order),
    // as the animation sets them for this advance.
    struct ConstraintPose {
        const ConstraintData* data;
        Bone* bone;
        Bone* parent;  // chain 1; null otherwise
        Bone* target;
        float weight;
        bool bendPositive;
        // The bones the pass recomputes after turning (those below the bone
        // it turns: the parent for a chain), in the armature's bone order.
        std::vector<Bone*> below;
    };
    std::vector<ConstraintPose>& _constraintPoses() { return _constraints; }
    // The factory's build step: the atlases the armature's textures came from.
    void _useTextureAtlas(TextureAtlasData* value);

    Bone* getBone(const std::string& name) const;
    Slot* getSlot(const std::string& name) const;
    Bone* getBoneByDisplay(void* display) const;
    Slot* getSlotByDisplay(void* display) const;
    const std::vector<Bone*>& getBones() const { return _bones; }
    const std::vector<Slot*>& getSlots() const { return _slots; }
    ArmatureData* getArmatureData() const { return _armatureData; }
    const std::string& getName() const;
    IArmatureProxy* getProxy() const { return _proxy; }
    IEventDispatcher* getEventDispatcher() const { return _proxy; }
    IAnimatable* getAnimatable() { return this; }
    void* getDisplay() const { return _display; }
    Animation* getAnimation() const { return _animation; }
    Slot* getParent() const { return _parent; }
    DragonBones* getDragonBones() const { return _dragonBones; }
    bool getFlipX() const { return _flipX; }
    void setFlipX(bool value) { _flipX = value; invalidUpdate(); }
    bool getFlipY() const { return _flipY; }
    void setFlipY(bool value) { _flipY = value; invalidUpdate(); }
    unsigned getCacheFrameRate() const { return _cacheFrameRate; }
    // Stored and reported only (frames are not cached); a set reaches the
    // child armatures too.
    void setCacheFrameRate(unsigned value);
    void* getReplacedTexture() const { return _replacedTexture; }
    void setReplacedTexture(void* value);
    void setClock(WorldClock* value) override;
    bool isDisposed() const { return _disposed; }

    // Hit tests (HitTest.cpp): the topmost slot (last in draw order) whose
    // bounding box answers, or null; that slot writes the points.
    Slot* containsPoint(float x, float y) const;
    Slot* intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA = nullptr,
                            Point* intersectionPointB = nullptr, Point* normalRadians = nullptr) const;
    // The factory's replace operations: skeleton data whose skins, displays
    // or animations this armature now shows stays in use until it is cleared.
    void _useDragonBonesData(DragonBonesData* value);

protected:
    friend class Slot;
    friend class DragonBones;
    void _onClear() override;
    bool _isInUse() const override { return _clock != nullptr || _parent != nullptr || _lockUpdate; }
    bool _mayJoinClock(WorldClock*) const override { return _parent == nullptr && !_disposed && _armatureData; }

private:
    bool _flipX = false;
    bool _flipY = false;
    bool _lockUpdate = false;
    bool _disposed = false;
    unsigned _cacheFrameRate = 0;
    ArmatureData* _armatureData = nullptr;
    IArmatureProxy* _proxy = nullptr;
    void* _display = nullptr;
    void* _replacedTexture = nullptr;
    Animation* _animation = nullptr;
    Slot* _parent = nullptr;
    DragonBones* _dragonBones = nullptr;
    std::vector<Bone*> _bones;
    std::vector<Slot*> _slots;       // draw order
    std::vector<Slot*> _setupSlots;  // added order
    std::vector<TextureAtlasData*> _atlases;
    std::vector<DragonBonesData*> _borrowedData;
    std::vector<EventObject*> _events;
    std::vector<EventObject*> _dispatching;  // kept for its capacity
    std::vector<EventObject*> _actions;  // not owned
    std::vector<const ActionData*> _playActions;
    std::vector<std::pair<Slot*, const ActionData*>> _childPlayActions;
    std::vector<ConstraintPose> _constraints;
    bool _constraintsFound = false;

    void _findConstraints();
    void _applyConstraints();
};

}  // namespace dragonBones
