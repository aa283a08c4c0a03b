// The factory's replace operations: skins, single displays and animation
// sets taken from registered data and shown by armatures built earlier.
// Data taken from another skeleton stays in use while the armature lives.

#include <algorithm>

#include "engine/dragonbones-runtime/BaseFactory.h"
#include "engine/dragonbones-runtime/BuildCount.h"

namespace dragonBones {

namespace {

// A display list is never grown past this by a replace (a stray index
// would otherwise allocate without bound).
constexpr int kMaxDisplayIndex = 255;

// The skeleton data a data object belongs to, through its holders.
DragonBonesData* owningData(BaseObject* object) {
    // Starts with the object itself, so skeleton data is its own owner. A pooled link anywhere on
    // the way ends the search with null, because its data has been given back.
    for (BaseObject* at = object; at; at = at->getHolder()) {
        if (at->isInPool()) {
            return nullptr;
        }
        if (at->getClassTypeIndex() == DragonBonesData::getTypeIndex()) {
            return static_cast<DragonBonesData*>(at);
        }
    }
    return nullptr;
}

// The armature data is part of the test because replaceAnimation reads its frame rate without
// asking again.
bool liveArmature(const Armature* armature) {
    return armature && !armature->isInPool() && armature->getArmatureData() && !armature->isDisposed();
}

}  // namespace

// Puts one entry into the slot's display list, growing the list if needed, and settles who owns
// the child armatures: the new one gets this slot as its parent, the old one is released.
void Slot::_replaceDisplayEntry(std::size_t index, const DisplayEntry& value) {
    // With 2 entries and index 4 the list grows to 5, and entries 2 and 3 become bounding box
    // placeholders.
    if (_displayList.size() <= index) {
        DisplayEntry empty;
        empty.type = DisplayType::BoundingBox;
        _displayList.resize(index + 1, empty);
    }
    DisplayEntry kept = value;
    if (Armature* child = kept.armature) {
        // A child can have one parent slot, and an armature cannot be shown inside itself. The
        // entry is still stored in these cases, only without its armature.
        if (child->getParent() || child == _armature || child->isDisposed()) {
            logLine("DragonBones: a child armature is already shown elsewhere");
            kept.armature = nullptr;
        } else {
            // The child leaves its clock before the slot becomes its parent, so it is not left
            // registered there on its own.
            if (child->getClock()) {
                child->getClock()->remove(child);
            }
            child->_parent = this;
        }
    }
    Armature* replaced = _displayList[index].armature;
    _displayList[index] = kept;
    // Released only after the entry is overwritten, so the list no longer points at the old child
    // at that moment. A child that stays in place is not released.
    if (replaced && replaced != kept.armature) {
        _releaseChild(replaced, true);
    }
    _displayDirty = true;
}

// Gives this armature its own set of animations without changing the shared data. Names and
// animations are two parallel lists, so both must grow and clear together. Example: own walk and
// run, source run and jump. Without override the result is walk, the own run, and jump; with
// override it is run and jump from the source.
void Animation::_replaceAnimations(const ArmatureData& source, bool override) {
    // The armature's own set is copied on the first replace only; later calls build on the result
    // of earlier ones.
    if (!_animationsReplaced) {
        _replacedNames.clear();
        _replacedAnimations.clear();
        _replacedDefault = nullptr;
        if (ArmatureData* own = _armature ? _armature->getArmatureData() : nullptr) {
            for (const std::string& name : own->animationNames) {
                _replacedNames.push_back(name);
                _replacedAnimations.push_back(own->getAnimation(name));
            }
            _replacedDefault = own->defaultAnimation;
        }
        _animationsReplaced = true;
    }
    if (override) {
        _replacedNames.clear();
        _replacedAnimations.clear();
        // The default animation changes only on override; a merge keeps the current one.
        _replacedDefault = source.defaultAnimation;
    }
    for (const std::string& name : source.animationNames) {
        AnimationData* data = source.getAnimation(name);
        // A name already present wins over the source's, and a name without data is skipped.
        if (data && std::find(_replacedNames.begin(), _replacedNames.end(), name) == _replacedNames.end()) {
            _replacedNames.push_back(name);
            _replacedAnimations.push_back(data);
        }
    }
}

AnimationData* Animation::getAnimationData(const std::string& animationName) const {
    // After a replace the lists are the whole truth: a name missing there gives null, with no fall
    // back to the armature's own data.
    if (_animationsReplaced) {
        for (std::size_t i = 0; i < _replacedNames.size(); ++i) {
            if (_replacedNames[i] == animationName) {
                return _replacedAnimations[i];
            }
        }
        return nullptr;
    }
    ArmatureData* data = _armature ? _armature->getArmatureData() : nullptr;
    return data ? data->getAnimation(animationName) : nullptr;
}

// Fills in the data and its name only; the callers set armature and skin where they need them.
bool BaseFactory::_packageOf(BaseObject* object, BuildArmaturePackage& out) const {
    DragonBonesData* data = owningData(object);
    if (!data) {
        return false;
    }
    out.data = data;
    out.dataName = data->name;
    // The name under which the factory registered the data is preferred, as it can differ from the
    // data's own. Data not found in the map keeps its own name and still succeeds.
    for (const auto& entry : _dragonBonesDataMap) {
        if (entry.second == data) {
            out.dataName = entry.first;
            break;
        }
    }
    return true;
}

// Works in two passes: build a list for each slot concerned, then hand the lists over. An error in
// the first pass returns before the armature or a slot is touched.
bool BaseFactory::replaceSkin(Armature* armature, SkinData* skin, bool isOverride,
                              const std::vector<std::string>* exclude) {
    BuildArmaturePackage dataPackage;
    if (!liveArmature(armature) || !skin || !_packageOf(skin, dataPackage)) {
        logLine("DragonBones: replaceSkin needs a live armature and a skin of loaded data");
        return false;
    }
    dataPackage.armature = skin->parent;
    dataPackage.skin = skin;
    // Every list is built before any slot takes its own: a refused build
    // changes nothing.
    BuildCount count(dataPackage.data, "replaceSkin(\"" + skin->name + "\")");
    std::vector<std::pair<Slot*, std::vector<DisplayEntry>>> lists;
    for (Slot* slot : armature->getSlots()) {
        if (exclude && std::find(exclude->begin(), exclude->end(), slot->getName()) != exclude->end()) {
            continue;
        }
        const std::vector<DisplayData*>* displays = skin->getDisplays(slot->getName());
        // Without override, a slot the skin does not mention keeps its displays. With override it
        // goes on, and its list is built from null.
        if (!displays && !isOverride) {
            continue;
        }
        lists.emplace_back(slot, std::vector<DisplayEntry>());
        if (!_buildDisplayList(dataPackage, displays, armature, 1, count, lists.back().second)) {
            // The list that failed is already in lists, so whatever it received is given back
            // along with the finished ones.
            for (auto& list : lists) {
                _giveBack(list.second);
            }
            return false;
        }
    }
    // Waits until every list is built, so a refused replace does not tie the armature to the other
    // data.
    armature->_useDragonBonesData(dataPackage.data);
    for (auto& list : lists) {
        list.first->_setDisplayList(list.second);
    }
    return true;
}

// The form without override: slots the skin does not list stay as they are.
bool BaseFactory::changeSkin(Armature* armature, SkinData* skin, const std::vector<std::string>* exclude) {
    return replaceSkin(armature, skin, false, exclude);
}

bool BaseFactory::replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isOverride) {
    BuildArmaturePackage dataPackage;
    if (!liveArmature(armature) || !armature->getAnimation() || !armatureData ||
        !_packageOf(armatureData, dataPackage)) {
        logLine("DragonBones: replaceAnimation needs a live armature and armature data of loaded data");
        return false;
    }
    // Without this, an override would leave the armature with no animation at all.
    if (armatureData->animationNames.empty()) {
        logLine("DragonBones: replaceAnimation: \"%s\" has no animation", armatureData->name.c_str());
        return false;
    }
    // Timelines are sampled at the armature's own frame rate.
    if (armatureData->frameRate != armature->getArmatureData()->frameRate) {
        logLine("DragonBones: replaceAnimation refused: frame rates %u and %u differ", armatureData->frameRate,
                armature->getArmatureData()->frameRate);
        return false;
    }
    // The animation lists will hold pointers into the source data, so the armature registers its
    // use of that data before taking them.
    armature->_useDragonBonesData(dataPackage.data);
    armature->getAnimation()->_replaceAnimations(*armatureData, isOverride);
    return true;
}

// Finds the display by names and leaves the rest to replaceDisplay. Only the armature's default
// skin is searched, so a display of another skin is reported as missing.
bool BaseFactory::replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                     const std::string& slotName, const std::string& displayName, Slot* slot,
                                     int displayIndex) {
    if (!slot) {
        logLine("DragonBones: replaceSlotDisplay without a slot");
        return false;
    }
    ArmatureData* armatureData = getArmatureData(armatureName, dragonBonesName);
    DisplayData* displayData = armatureData && armatureData->defaultSkin
                                   ? armatureData->defaultSkin->getDisplay(slotName, displayName)
                                   : nullptr;
    if (!displayData) {
        logLine("DragonBones: replaceSlotDisplay: no display \"%s\" of slot \"%s\" in \"%s\"", displayName.c_str(),
                slotName.c_str(), armatureName.c_str());
        return false;
    }
    return replaceDisplay(slot, displayData, displayIndex);
}

// Serves to empty an entry: null is the one value accepted, since turning display data into a
// display needs the factory.
bool Slot::replaceDisplayData(DisplayData* value, int index) {
    if (!_slotData || isInPool() || !_armature) {
        logLine("DragonBones: replaceDisplayData needs a slot of an armature");
        return false;
    }
    if (value) {
        logLine("DragonBones: replaceDisplayData: display data is built into a display by the factory's "
                "replaceDisplay");
        return false;
    }
    // A negative index means the display shown now, or entry 0 when the slot shows none.
    if (index < 0) {
        index = _displayIndex >= 0 ? _displayIndex : 0;
    }
    // Index 255 is still accepted and 256 refused, so a list grown here has at most 256 entries.
    if (index > kMaxDisplayIndex) {
        logLine("DragonBones: replaceDisplayData: display index %d is too large", index);
        return false;
    }
    DisplayEntry empty;
    empty.type = DisplayType::BoundingBox;
    _replaceDisplayEntry(std::size_t(index), empty);
    return true;
}

// Builds one display and puts it into one entry of the slot. Null display data is allowed and
// leaves a bounding box placeholder there.
bool BaseFactory::replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex) {
    if (!slot || slot->isInPool() || !slot->getSlotData() || !liveArmature(slot->getArmature())) {
        logLine("DragonBones: replaceDisplay needs a slot of a live armature");
        return false;
    }
    if (displayIndex < 0) {
        displayIndex = slot->getDisplayIndex() >= 0 ? slot->getDisplayIndex() : 0;
    }
    if (displayIndex > kMaxDisplayIndex) {
        logLine("DragonBones: replaceDisplay: display index %d is too large", displayIndex);
        return false;
    }
    Armature* armature = slot->getArmature();
    DisplayEntry entry;
    entry.type = DisplayType::BoundingBox;
    if (displayData) {
        BuildArmaturePackage dataPackage;
        if (!_packageOf(displayData, dataPackage)) {
            logLine("DragonBones: replaceDisplay: the display belongs to no loaded data");
            return false;
        }
        BuildCount count(dataPackage.data, "replaceDisplay");
        // A list of one lets a single display go through the same builder, and the same budget, as
        // a whole skin.
        const std::vector<DisplayData*> displays{displayData};
        std::vector<DisplayEntry> entries;
        if (!_buildDisplayList(dataPackage, &displays, armature, 1, count, entries)) {
            return false;
        }
        // Reached only after a successful build; the slot's entry changes last, so a refusal
        // leaves the slot showing what it had.
        armature->_useDragonBonesData(dataPackage.data);
        entry = entries.front();
    }
    slot->_replaceDisplayEntry(std::size_t(displayIndex), entry);
    return true;
}

}  // namespace dragonBones
