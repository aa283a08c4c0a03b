/*
 * Holds the skeleton data tree together: adding, looking up and tearing down armatures, bones,
 * slots, skins, displays, timelines and user data. An add method first claims the object through
 * setHolder and then stores the pointer, so an object has one owner; a refused add is logged and
 * stores nothing. Armature parts are owned by maps keyed by name, while the sorted lists and name
 * lists beside them keep the order of adding and own nothing. Bones must be added parent first,
 * and before the slots that hang on them. The _onClear methods restore starting values and hand
 * owned children back to the pool, working down the tree.
 */
#include "engine/dragonbones-runtime/SkeletonData.h"

#include <unordered_set>

namespace dragonBones {

namespace {

// The list is swapped out first, so the owner already looks empty while its objects go back. Null
// entries are skipped because a skin's display list may hold them.
template <class T>
void returnAll(std::vector<T*>& owned) {
    std::vector<T*> taken;
    taken.swap(owned);
    for (T* object : taken) {
        if (object) {
            object->returnToPoolUnchecked();
        }
    }
}

// No null test is needed here: these maps are filled through adopt, which refuses null.
template <class T>
void returnAll(std::map<std::string, T*>& owned) {
    std::map<std::string, T*> taken;
    taken.swap(owned);
    for (auto& entry : taken) {
        entry.second->returnToPoolUnchecked();
    }
}

void returnOne(UserData*& owned) {
    if (owned) {
        UserData* taken = owned;
        owned = nullptr;
        taken->returnToPoolUnchecked();
    }
}

// Takes `value` into `owner`'s map under `name`; the checks every add shares.
template <class T>
bool adopt(std::map<std::string, T*>& map, const std::string& name, T* value, BaseObject* owner,
           const char* what) {
    if (!value || value->isInPool()) {
        logLine("DragonBones: add of a missing %s", what);
        return false;
    }
    // The name is tested before setHolder, so a refused duplicate is not claimed by an owner that
    // never stores it. The first object under a name stays.
    if (map.count(name) != 0) {
        logLine("DragonBones: a %s named \"%s\" is already present", what, name.c_str());
        return false;
    }
    if (!value->setHolder(owner)) {
        logLine("DragonBones: %s \"%s\" already belongs elsewhere", what, name.c_str());
        return false;
    }
    map.emplace(name, value);
    return true;
}

template <class T>
T* find(const std::map<std::string, T*>& map, const std::string& name) {
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
}

}  // namespace

// Null empties the slot. A refused value leaves the old one in place, and passing the current
// value must do nothing, since returnOne would otherwise give back the very object being stored.
void replaceUserData(UserData*& slot, UserData* value, BaseObject* holder) {
    if (value == slot) {
        return;
    }
    if (value && (value->isInPool() || !value->setHolder(holder))) {
        logLine("DragonBones: user data already belongs elsewhere");
        return;
    }
    returnOne(slot);
    slot = value;
}

void UserData::_onClear() {
    ints.clear();
    floats.clear();
    strings.clear();
}

void ActionData::_onClear() {
    type = Type::Play;
    name.clear();
    boneName.clear();
    returnOne(data);
}

void ConstraintData::_onClear() {
    name.clear();
    // The two bones are only forgotten, not returned, because the armature's bone map owns them.
    bone = nullptr;
    target = nullptr;
    bendPositive = true;
    chain = 0;
    weight = 1.0f;
}

// Walks from the new parent up to its root and refuses if it meets this bone, leaving the old
// parent. If B's parent is A, A.setParent(B) visits B, then A, and fails. Null makes the bone a
// root.
bool BoneData::setParent(BoneData* value) {
    for (BoneData* walk = value; walk; walk = walk->parent) {
        if (walk == this) {
            logLine("DragonBones: bone \"%s\" would become its own ancestor", name.c_str());
            return false;
        }
    }
    parent = value;
    return true;
}

void BoneData::_onClear() {
    inheritTranslation = inheritRotation = inheritScale = inheritReflection = true;
    length = 0.0f;
    name.clear();
    transform = Transform();
    returnOne(userData);
    parent = nullptr;
}

// One object shared by all slots that use it: it must never be deleted, and a change made through
// this pointer shows in each of them.
ColorTransform* SlotData::getDefaultColor() {
    static ColorTransform defaultColor;
    return &defaultColor;
}

// The slot takes ownership of the colour, which must come from new unless it is the shared
// default. The default is recognised by its address, not by its values.
void SlotData::setColor(ColorTransform* value) {
    if (value == color) {
        return;
    }
    if (color != getDefaultColor()) {
        delete color;
    }
    color = value;
}

SlotData::~SlotData() { setColor(nullptr); }

void SlotData::_onClear() {
    blendMode = BlendMode::Normal;
    displayIndex = 0;
    zOrder = 0;
    name.clear();
    setColor(nullptr);
    returnOne(userData);
    parent = nullptr;
}

void DisplayData::_onClear() {
    type = DisplayType::Image;
    name.clear();
    path.clear();
    transform = Transform();
}

void ImageDisplayData::_onClear() {
    DisplayData::_onClear();
    pivot = Point();
}

void ArmatureDisplayData::_onClear() {
    DisplayData::_onClear();
    // Must follow the base clear, which sets the type to Image.
    type = DisplayType::Armature;
}

void MeshDisplayData::_onClear() {
    DisplayData::_onClear();
    type = DisplayType::Mesh;
    vertexCount = 0;
    width = height = 0.0f;
    ints.clear();
    floats.clear();
    triangleIndices.clear();
    weighted = false;
    weight = WeightData();
}

void BoundingBoxDisplayData::_onClear() {
    DisplayData::_onClear();
    type = DisplayType::BoundingBox;
    boxType = BoundingBoxType::Rectangle;
    color = 0;
    width = height = 0.0f;
    vertices.clear();
}

// A null display is stored on purpose and keeps its place in the list, so the indices of later
// displays do not shift. Names may repeat within a slot.
bool SkinData::addDisplay(const std::string& slotName, DisplayData* value) {
    if (value && (value->isInPool() || !value->setHolder(this))) {
        logLine("DragonBones: display of slot \"%s\" already belongs elsewhere", slotName.c_str());
        return false;
    }
    displays[slotName].push_back(value);
    return true;
}

// With repeated names the first display in the list wins.
DisplayData* SkinData::getDisplay(const std::string& slotName, const std::string& displayName) const {
    if (const auto* list = getDisplays(slotName)) {
        for (DisplayData* display : *list) {
            if (display && display->name == displayName) {
                return display;
            }
        }
    }
    return nullptr;
}

const std::vector<DisplayData*>* SkinData::getDisplays(const std::string& slotName) const {
    auto found = displays.find(slotName);
    return found == displays.end() ? nullptr : &found->second;
}

void SkinData::_onClear() {
    std::map<std::string, std::vector<DisplayData*>> taken;
    taken.swap(displays);
    for (auto& entry : taken) {
        returnAll(entry.second);
    }
    name.clear();
    parent = nullptr;
}

void TimelineData::_onClear() {
    type = TimelineType::Action;
    target.clear();
    display.clear();
    skin.clear();
    lastSample = LastSample();
    std::vector<FrameData> taken;
    // Frames are plain values but own their actions through pointers, so dropping the vector alone
    // would not return those to the pool.
    taken.swap(frames);
    for (FrameData& frame : taken) {
        returnAll(frame.actions);
    }
}

// The old timeline goes back only once the new one is claimed, so a refusal changes nothing. Null
// empties the slot, which is how _onClear uses it.
bool AnimationData::replaceTimeline(TimelineData*& slot, TimelineData* value) {
    if (value == slot) {
        return true;
    }
    if (value && (value->isInPool() || !value->setHolder(this))) {
        logLine("DragonBones: timeline already belongs elsewhere");
        return false;
    }
    if (slot) {
        TimelineData* taken = slot;
        slot = nullptr;
        taken->returnToPoolUnchecked();
    }
    slot = value;
    return true;
}

bool AnimationData::addTimeline(TimelineData* value) {
    if (!value || value->isInPool() || !value->setHolder(this)) {
        logLine("DragonBones: timeline already belongs elsewhere");
        return false;
    }
    timelines.push_back(value);
    return true;
}

void AnimationData::_onClear() {
    frameCount = 0;
    playTimes = 1;
    duration = fadeInTime = 0.0f;
    scale = 1.0f;
    name.clear();
    returnAll(timelines);
    replaceTimeline(_actionTimeline, nullptr);
    replaceTimeline(_zOrderTimeline, nullptr);
    parent = nullptr;
}

bool ArmatureData::addBone(BoneData* value) {
    // Compares pointers, not just names: a parent called "hip" from another armature is refused
    // even if this one has its own "hip".
    if (value && value->parent && find(bones, value->parent->name) != value->parent) {
        logLine("DragonBones: bone \"%s\" names a parent outside armature \"%s\"", value->name.c_str(),
                name.c_str());
        return false;
    }
    if (!value || !adopt(bones, value->name, value, this, "bone")) {
        return false;
    }
    sortedBones.push_back(value);
    return true;
}

bool ArmatureData::addSlot(SlotData* value) {
    if (value && value->parent && find(bones, value->parent->name) != value->parent) {
        logLine("DragonBones: slot \"%s\" names a bone outside armature \"%s\"", value->name.c_str(),
                name.c_str());
        return false;
    }
    if (!value || !adopt(slots, value->name, value, this, "slot")) {
        return false;
    }
    sortedSlots.push_back(value);
    return true;
}

bool ArmatureData::addSkin(SkinData* value) {
    if (!value || !adopt(skins, value->name, value, this, "skin")) {
        return false;
    }
    value->parent = this;
    // The first skin added becomes the default.
    if (!defaultSkin) {
        defaultSkin = value;
    }
    return true;
}

bool ArmatureData::addAnimation(AnimationData* value) {
    if (!value || !adopt(animations, value->name, value, this, "animation")) {
        return false;
    }
    value->parent = this;
    // The map iterates in name order, so this list is what preserves the order of adding.
    animationNames.push_back(value->name);
    if (!defaultAnimation) {
        defaultAnimation = value;
    }
    return true;
}

bool ArmatureData::addConstraint(ConstraintData* value) {
    if (!value || !adopt(constraints, value->name, value, this, "constraint")) {
        return false;
    }
    sortedConstraints.push_back(value);
    return true;
}

bool ArmatureData::addAction(ActionData* value, bool isDefault) {
    if (!value || value->isInPool() || !value->setHolder(this)) {
        logLine("DragonBones: action already belongs elsewhere");
        return false;
    }
    (isDefault ? defaultActions : actions).push_back(value);
    return true;
}

// Parents first, keeping the file order otherwise; a bone whose parent is
// not in this armature is listed last rather than lost.
void ArmatureData::sortBones() {
    std::vector<BoneData*> sorted;
    std::unordered_set<BoneData*> placed;
    sorted.reserve(sortedBones.size());
    bool progress = true;
    // Each pass places bones whose parent is already placed. For hand (parent arm), arm (parent
    // root), root, the first pass places root, the second arm, the third hand. A pass that places
    // nothing ends the loop, so a parent missing from the list cannot make it spin forever.
    while (sorted.size() < sortedBones.size() && progress) {
        progress = false;
        for (BoneData* bone : sortedBones) {
            if (placed.count(bone) == 0 && (!bone->parent || placed.count(bone->parent) != 0)) {
                sorted.push_back(bone);
                placed.insert(bone);
                progress = true;
            }
        }
    }
    for (BoneData* bone : sortedBones) {
        if (placed.count(bone) == 0) {
            sorted.push_back(bone);
        }
    }
    sortedBones.swap(sorted);
}

BoneData* ArmatureData::getBone(const std::string& boneName) const { return find(bones, boneName); }
SlotData* ArmatureData::getSlot(const std::string& slotName) const { return find(slots, slotName); }
SkinData* ArmatureData::getSkin(const std::string& skinName) const { return find(skins, skinName); }
AnimationData* ArmatureData::getAnimation(const std::string& animationName) const {
    return find(animations, animationName);
}
ConstraintData* ArmatureData::getConstraint(const std::string& constraintName) const {
    return find(constraints, constraintName);
}

MeshDisplayData* ArmatureData::getMesh(const std::string& skinName, const std::string& slotName,
                                       const std::string& meshName) const {
    SkinData* skin = getSkin(skinName);
    DisplayData* display = skin ? skin->getDisplay(slotName, meshName) : nullptr;
    // The type tag is checked before the cast; a missing skin, a missing display or another kind
    // of display all give null.
    return display && display->type == DisplayType::Mesh ? static_cast<MeshDisplayData*>(display) : nullptr;
}

void ArmatureData::_onClear() {
    type = ArmatureType::Armature;
    frameRate = 0;
    name.clear();
    aabb.clear();
    animationNames.clear();
    // These lists point at objects the maps own, so they are emptied before the maps return those
    // objects.
    sortedBones.clear();
    sortedSlots.clear();
    sortedConstraints.clear();
    defaultSkin = nullptr;
    defaultAnimation = nullptr;
    returnAll(defaultActions);
    returnAll(actions);
    returnAll(animations);
    returnAll(skins);
    returnAll(slots);
    returnAll(bones);
    returnAll(constraints);
    returnOne(userData);
    parent = nullptr;
}

bool DragonBonesData::addArmature(ArmatureData* value) {
    if (!value || !adopt(armatures, value->name, value, this, "armature")) {
        return false;
    }
    value->parent = this;
    armatureNames.push_back(value->name);
    return true;
}

ArmatureData* DragonBonesData::getArmature(const std::string& armatureName) const {
    return find(armatures, armatureName);
}

void DragonBonesData::_onClear() {
    autoSearch = false;
    frameRate = 0;
    version.clear();
    name.clear();
    armatureNames.clear();
    returnAll(armatures);
    frameIndices.clear();
    // Swapping with an empty vector frees the memory, where clear() would keep the capacity in the
    // pooled object.
    std::vector<std::uint8_t>().swap(binary);
    fileBytes = 0;
    embeddedAtlases.clear();
    returnOne(userData);
    useCount = 0;
    disposeWhenUnused = false;
}

// Disposal happens only on the step from 1 to 0 with disposeWhenUnused set; a count already at 0
// stays there. The caller must not touch the object afterwards unless it holds another use.
void DragonBonesData::releaseUse() {
    if (useCount > 0 && --useCount == 0 && disposeWhenUnused) {
        returnToPoolUnchecked();
    }
}

}  // namespace dragonBones
