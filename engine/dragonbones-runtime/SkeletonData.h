#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseObject.h"
#include "engine/dragonbones-runtime/Geom.h"
#include "engine/dragonbones-runtime/SharedList.h"

namespace dragonBones {

class ArmatureData;
class DragonBonesData;
class TextureAtlasData;

enum class ArmatureType : int { Armature = 0, MovieClip = 1, Stage = 2 };
enum class DisplayType : int { Image = 0, Armature = 1, Mesh = 2, BoundingBox = 3 };
enum class BoundingBoxType : int { Rectangle = 0, Ellipse = 1, Polygon = 2 };
enum class BlendMode : int { Normal = 0, Add = 1, Multiply = 10, Screen = 12 };
enum class TimelineType : int {
    Action = 0,
    ZOrder = 1,
    BoneTranslate = 10,
    BoneRotate = 11,
    BoneScale = 12,
    SlotDisplay = 20,
    SlotColor = 21,
    SlotDeform = 22,
    IKConstraint = 30,
};
enum class TweenType : int { None = 0, Line = 1, Curve = 2 };

struct Transform {
    float x = 0.0f;
    float y = 0.0f;
    float skew = 0.0f;      // radians
    float rotation = 0.0f;  // radians
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct ColorTransform {
    float alphaMultiplier = 1.0f;
    float redMultiplier = 1.0f;
    float greenMultiplier = 1.0f;
    float blueMultiplier = 1.0f;
    int alphaOffset = 0;
    int redOffset = 0;
    int greenOffset = 0;
    int blueOffset = 0;
};

class UserData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(UserData)
public:
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;

protected:
    void _onClear() override;
};

// Owned user data: the holder returns it with itself.
void replaceUserData(UserData*& slot, UserData* value, BaseObject* holder);

class ActionData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(ActionData)
public:
    enum class Type : int { Play = 0, Frame = 10, Sound = 11 };
    Type type = Type::Play;
    std::string name;      // animation to play, event or sound name
    std::string boneName;  // events only; empty for none
    UserData* data = nullptr;  // owned

protected:
    void _onClear() override;
};

class BoneData;

// An IK constraint (FORMAT.md, "Pose"): `bone` turned towards `target`,
// with its parent too when `chain` is 1. Bones are plain pointers into the
// same armature data.
class ConstraintData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(ConstraintData)
public:
    std::string name;
    BoneData* bone = nullptr;
    BoneData* target = nullptr;
    bool bendPositive = true;
    unsigned chain = 0;
    float weight = 1.0f;

protected:
    void _onClear() override;
};

class BoneData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(BoneData)
public:
    bool inheritTranslation = true;
    bool inheritRotation = true;
    bool inheritScale = true;
    bool inheritReflection = true;
    float length = 0.0f;
    std::string name;
    Transform transform;
    UserData* userData = nullptr;  // owned
    BoneData* parent = nullptr;    // same armature; not owned

    Transform* getTransfrom() { return &transform; }
    BoneData* getParent() const { return parent; }
    // Refused (false, one log line) when it would make a cycle.
    bool setParent(BoneData* value);
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { replaceUserData(userData, value, this); }

protected:
    void _onClear() override;
};

class SlotData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(SlotData)
public:
    static ColorTransform* createColor() { return new (std::nothrow) ColorTransform(); }
    static ColorTransform* getDefaultColor();

    BlendMode blendMode = BlendMode::Normal;
    int displayIndex = 0;
    int zOrder = 0;
    std::string name;
    // Owned unless it is the shared default colour.
    ColorTransform* color = nullptr;
    UserData* userData = nullptr;  // owned
    BoneData* parent = nullptr;    // not owned

    ~SlotData() override;

    int getBlendMode() const { return static_cast<int>(blendMode); }
    void setBlendMode(int value) { blendMode = static_cast<BlendMode>(value); }
    ColorTransform* getColor() const { return color; }
    void setColor(ColorTransform* value);
    BoneData* getParent() const { return parent; }
    void setParent(BoneData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { replaceUserData(userData, value, this); }

protected:
    void _onClear() override;
};

class DisplayData : public BaseObject {
public:
    DisplayType type = DisplayType::Image;
    std::string name;
    std::string path;
    Transform transform;

protected:
    void _onClear() override;
};

class ImageDisplayData : public DisplayData {
    DRAGONBONES_BIND_CLASS_TYPE(ImageDisplayData)
public:
    Point pivot;

protected:
    void _onClear() override;
};

class ArmatureDisplayData : public DisplayData {
    DRAGONBONES_BIND_CLASS_TYPE(ArmatureDisplayData)
protected:
    void _onClear() override;
};

// Mesh layout: ints = [vertexCount, triangleCount, floatOffset,
// weightOffset or -1, triangle indices...]; floats from floatOffset = x, y
// per vertex then u, v per vertex. Weighted: weight.ints = [vertexCount,
// boneCount, armature bone indices..., per vertex n then n record indices];
// weight.floats = per (vertex, bone) x, y, weight. Meshes of an armature
// that name the same ranges of a binary file share their lists.
struct WeightData {
    unsigned count = 0;  // (vertex, bone) pairs
    SharedList<int> ints;
    SharedList<float> floats;
    SharedList<BoneData*> bones;  // not owned
};

class MeshDisplayData : public DisplayData {
    DRAGONBONES_BIND_CLASS_TYPE(MeshDisplayData)
public:
    unsigned vertexCount = 0;
    float width = 0.0f;
    float height = 0.0f;
    SharedList<int> ints;
    SharedList<float> floats;
    // The triangles' vertex indices (ints from 4 on) as 16 bits, filled by
    // the parser: every armature showing the mesh draws from this one copy.
    SharedList<uint16_t> triangleIndices;
    bool weighted = false;
    WeightData weight;

protected:
    void _onClear() override;
};

class BoundingBoxDisplayData : public DisplayData {
    DRAGONBONES_BIND_CLASS_TYPE(BoundingBoxDisplayData)
public:
    BoundingBoxType boxType = BoundingBoxType::Rectangle;
    unsigned color = 0;
    float width = 0.0f;
    float height = 0.0f;
    SharedList<float> vertices;  // polygon: x, y pairs

    // In the box's own space; FORMAT.md "Hit tests" gives the edge rule
    // and the result numbers.
    bool containsPoint(double x, double y) const;
    int intersectsSegment(double xA, double yA, double xB, double yB) const;
    // Where the segment A -> B meets the boundary: the first and the last
    // meeting along it (t in 0..1 of A -> B) with the boundary's outward
    // normal there (not unit length), box space. False when it meets none.
    struct Crossing {
        double t;
        double nx;
        double ny;
    };
    bool boundaryCrossings(double xA, double yA, double xB, double yB, Crossing* first, Crossing* last) const;

protected:
    void _onClear() override;
};

class SkinData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(SkinData)
public:
    std::string name;
    // Slot name to its displays, in file order; the skin owns them.
    std::map<std::string, std::vector<DisplayData*>> displays;
    ArmatureData* parent = nullptr;  // not owned

    // Takes the display (null keeps an empty place); false, and the
    // display stays the caller's, when it belongs elsewhere.
    bool addDisplay(const std::string& slotName, DisplayData* value);
    DisplayData* getDisplay(const std::string& slotName, const std::string& displayName) const;
    const std::vector<DisplayData*>* getDisplays(const std::string& slotName) const;

protected:
    void _onClear() override;
};

struct FrameData {
    unsigned position = 0;  // frames from the animation's start
    unsigned duration = 1;
    TweenType tweenType = TweenType::None;
    float tweenEasing = 0.0f;
    // Frames that name the same range of a binary file share the list.
    SharedList<float> curve;
    // translate x, y; rotate, skew (radians); scale x, y; display index;
    // colour a, r, g, b multipliers then offsets; deform offset then
    // values; z-order pairs (slot index, shift). Shared as the curve.
    SharedList<float> values;
    std::vector<ActionData*> actions;  // owned by the frame's timeline
};

class TimelineData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(TimelineData)
public:
    TimelineType type = TimelineType::Action;
    std::string target;  // bone or slot name; empty for action and z-order
    std::string display; // deform: mesh display name
    std::string skin;    // deform: skin name
    std::vector<FrameData> frames;

    // The playback's last sample of this timeline (Animation.cpp): the
    // armatures playing an animation at the same moment sample it once.
    // Frames are not changed once parsed; clearing forgets the sample.
    struct LastSample {
        double position = std::numeric_limits<double>::quiet_NaN();
        std::size_t count = 0;
        double values[8] = {};
    };
    mutable LastSample lastSample;

protected:
    void _onClear() override;
};

class AnimationData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(AnimationData)
public:
    unsigned frameCount = 0;
    unsigned playTimes = 1;
    float duration = 0.0f;
    float fadeInTime = 0.0f;
    float scale = 1.0f;
    std::string name;
    std::vector<TimelineData*> timelines;  // owned, bone/slot/deform
    ArmatureData* parent = nullptr;        // not owned

    ArmatureData* getParent() const { return parent; }
    void setParent(ArmatureData* value) { parent = value; }
    TimelineData* getActionTimeline() const { return _actionTimeline; }
    // Takes the timeline (null clears); false when it belongs elsewhere.
    bool setActionTimeline(TimelineData* value) { return replaceTimeline(_actionTimeline, value); }
    TimelineData* getZOrderTimeline() const { return _zOrderTimeline; }
    bool setZOrderTimeline(TimelineData* value) { return replaceTimeline(_zOrderTimeline, value); }
    bool addTimeline(TimelineData* value);
    // Constraints are never loaded; kept so the bound call exists.
    void addConstraintTimeline(ConstraintData*, TimelineData*) {}
    // Frames are not cached: no lists are kept.
    std::vector<int>* getBoneCachedFrameIndices(const std::string&) { return nullptr; }
    std::vector<int>* getSlotCachedFrameIndices(const std::string&) { return nullptr; }

protected:
    void _onClear() override;

private:
    bool replaceTimeline(TimelineData*& slot, TimelineData* value);
    TimelineData* _actionTimeline = nullptr;
    TimelineData* _zOrderTimeline = nullptr;
};

class ArmatureData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(ArmatureData)
public:
    ArmatureType type = ArmatureType::Armature;
    unsigned frameRate = 0;
    std::string name;
    Rectangle aabb;
    std::vector<std::string> animationNames;
    std::vector<BoneData*> sortedBones;  // parents first
    std::vector<SlotData*> sortedSlots;  // z-order
    std::vector<ActionData*> defaultActions;  // owned
    std::vector<ActionData*> actions;         // owned
    std::map<std::string, BoneData*> bones;   // owned
    std::map<std::string, SlotData*> slots;   // owned
    std::map<std::string, ConstraintData*> constraints;  // owned
    std::vector<ConstraintData*> sortedConstraints;      // in the order they apply
    std::map<std::string, SkinData*> skins;   // owned
    std::map<std::string, AnimationData*> animations;  // owned
    SkinData* defaultSkin = nullptr;
    AnimationData* defaultAnimation = nullptr;
    UserData* userData = nullptr;  // owned
    DragonBonesData* parent = nullptr;  // not owned

    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<ArmatureType>(value); }
    Rectangle* getAABB() { return &aabb; }
    DragonBonesData* getParent() const { return parent; }
    void setParent(DragonBonesData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { replaceUserData(userData, value, this); }
    SkinData* getDefaultSkin() const { return defaultSkin; }
    void setDefaultSkin(SkinData* value) { defaultSkin = value; }
    AnimationData* getDefaultAnimation() const { return defaultAnimation; }
    void setDefaultAnimation(AnimationData* value) { defaultAnimation = value; }
    const std::vector<std::string>& getAnimationNames() const { return animationNames; }

    // Each add takes the object; a duplicate name, an object that belongs
    // elsewhere, or a parent that is not yet in this armature is refused
    // (false, one log line) and the object stays the caller's.
    bool addBone(BoneData* value);
    bool addSlot(SlotData* value);
    bool addSkin(SkinData* value);
    bool addAnimation(AnimationData* value);
    bool addConstraint(ConstraintData* value);
    bool addAction(ActionData* value, bool isDefault);
    void sortBones();

    BoneData* getBone(const std::string& boneName) const;
    SlotData* getSlot(const std::string& slotName) const;
    SkinData* getSkin(const std::string& skinName) const;
    AnimationData* getAnimation(const std::string& animationName) const;
    ConstraintData* getConstraint(const std::string& constraintName) const;
    MeshDisplayData* getMesh(const std::string& skinName, const std::string& slotName,
                             const std::string& meshName) const;

protected:
    void _onClear() override;
};

class DragonBonesData : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(DragonBonesData)
public:
    bool autoSearch = false;
    unsigned frameRate = 0;
    std::string version;
    std::string name;
    std::vector<std::string> armatureNames;
    std::map<std::string, ArmatureData*> armatures;  // owned
    std::vector<unsigned> frameIndices;  // frames are not cached: stays empty
    // The binary container's bytes when read from one; freed on clear.
    std::vector<std::uint8_t> binary;
    // The size of the file it was read from: building an armature from it
    // has a budget of that size (engine/foundation/LoadBudget.h); 0 for data
    // not read from a file.
    std::size_t fileBytes = 0;
    // Atlas descriptions embedded in the file, raw JSON, in file order.
    std::vector<std::string> embeddedAtlases;
    UserData* userData = nullptr;  // owned

    // Live armatures built from this data. Removed from its factory with
    // dispose while in use, it is pooled when the count falls to 0.
    unsigned useCount = 0;
    bool disposeWhenUnused = false;
    void retainUse() { ++useCount; }
    void releaseUse();

    bool addArmature(ArmatureData* value);
    ArmatureData* getArmature(const std::string& armatureName) const;
    const std::vector<std::string>& getArmatureNames() const { return armatureNames; }
    std::vector<unsigned>* getFrameIndices() { return &frameIndices; }
    UserData* getUserData() const { return userData; }
    void setUserData(UserData* value) { replaceUserData(userData, value, this); }

protected:
    void _onClear() override;
    bool _isInUse() const override { return useCount > 0; }
};

}  // namespace dragonBones
