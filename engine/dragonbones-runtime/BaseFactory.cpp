/*
 * Registers parsed skeleton and atlas data by name and assembles armatures from it. Parsing fills
 * the two maps, and each registered object carries this factory's _holder until removal or
 * destruction releases it. buildArmature then reads the maps and recurses through
 * _buildArmatureAt, _buildDisplayList and _buildDisplayEntry, the last calling back into
 * _buildArmatureAt for child armatures. One BuildCount travels through that whole recursion, so a
 * refusal at any depth undoes the entire build. The engine-specific objects come from the virtual
 * hooks, so an adaptor class has to supply them.
 */
#include "engine/dragonbones-runtime/BaseFactory.h"
#include "engine/dragonbones-runtime/BuildCount.h"

#include <algorithm>
#include <unordered_set>

namespace dragonBones {

namespace {

// Has no state of its own: what matters is the object's address, which is compared with
// getHolder() to tell whether data is held by this factory.
class FactoryHolder : public BaseObject {
    DRAGONBONES_BIND_CLASS_TYPE(FactoryHolder)
protected:
    void _onClear() override {}
};

// Out of the factory: pooled now, or once the last armature lets go.
template <class T>
void dispose(T* data) {
    // The hold goes in both branches, so data that armatures still use can be registered again
    // before it is pooled. The add methods clear disposeWhenUnused for that case.
    data->releaseHolder();
    if (data->useCount > 0) {
        data->disposeWhenUnused = true;
    } else {
        data->returnToPoolUnchecked();
    }
}

}  // namespace

// A failed allocation leaves _holder null instead of throwing; both add methods then refuse all
// data, so the maps stay empty.
BaseFactory::BaseFactory() : _holder(new (std::nothrow) FactoryHolder()) {}

// The engine's cleanup may already have pooled and deleted every runtime
// object (this holder included): touch only objects still alive.
BaseFactory::~BaseFactory() {
    const auto& all = BaseObject::getAllObjects();
    const std::unordered_set<BaseObject*> live(all.begin(), all.end());
    auto let_go = [&](BaseObject* object) {
        // The lookup in the live set must come first: it compares only the pointer value, while
        // getHolder() on a deleted object would read freed memory.
        if (live.count(object) != 0 && object->getHolder() == _holder) {
            object->releaseHolder();
        }
    };
    for (auto& entry : _dragonBonesDataMap) {
        let_go(entry.second);
    }
    for (auto& entry : _textureAtlasDataMap) {
        for (TextureAtlasData* atlas : entry.second) {
            let_go(atlas);
        }
    }
    if (_holder && live.count(_holder) != 0) {
        delete _holder;
    }
}

DragonBonesData* BaseFactory::parseDragonBonesData(const char* rawData, std::size_t length, const std::string& name,
                                                   float scale) {
    DragonBonesData* data = parseSkeleton(rawData, length, scale, _parseSource);
    if (!data) {
        return nullptr;
    }
    // Replaces whatever an earlier skeleton left in the queue, so atlas parses without text always
    // draw from the last skeleton parsed. A failed parse returns above and leaves the queue as it
    // was.
    _embeddedAtlases.assign(data->embeddedAtlases.begin(), data->embeddedAtlases.end());
    addDragonBonesData(data, name);
    return data;
}

TextureAtlasData* BaseFactory::parseTextureAtlasData(const char* rawData, std::size_t length, void* textureAtlas,
                                                     const std::string& name, float scale) {
    std::string embedded;
    if (!rawData) {
        if (_embeddedAtlases.empty()) {
            logLine("DragonBones: no atlas text given and no embedded atlas left");
            return nullptr;
        }
        // Moved into a local because pop_front destroys the queued string while rawData must stay
        // valid until the parse ends. The entry is used up even if that parse fails, and the
        // caller's length is replaced by the text's own.
        embedded = std::move(_embeddedAtlases.front());
        _embeddedAtlases.pop_front();
        rawData = embedded.data();
        length = embedded.size();
    }
    // The hook runs twice: with nulls for an empty atlas object, then, once the parser has filled
    // it, to bind the texture. A failed parse happens before registration, so the object is
    // returned to the pool right here.
    TextureAtlasData* atlas = _buildTextureAtlasData(nullptr, nullptr);
    if (!atlas) {
        return nullptr;
    }
    if (!_dataParser.parseTextureAtlasData(rawData, length, *atlas, scale)) {
        atlas->returnToPoolUnchecked();
        return nullptr;
    }
    _buildTextureAtlasData(atlas, textureAtlas);
    addTextureAtlasData(atlas, name);
    return atlas;
}

bool BaseFactory::addDragonBonesData(DragonBonesData* data, const std::string& name) {
    if (!data || data->isInPool() || !_holder) {
        logLine("DragonBones: addDragonBonesData of missing data");
        return false;
    }
    const std::string& key = name.empty() ? data->name : name;
    auto found = _dragonBonesDataMap.find(key);
    if (found != _dragonBonesDataMap.end()) {
        // Adding the same data again under its own key counts as success and takes no second hold;
        // only different data under that key is logged and refused.
        if (found->second != data) {
            logLine("DragonBones: skeleton data \"%s\" is already registered", key.c_str());
        }
        return found->second == data;
    }
    // Data already held by this factory is refused under a second name: after adding d as "a",
    // adding d as "b" returns false. With one name per object, the single release on removal
    // matches the single hold.
    if (data->getHolder() == _holder || !data->setHolder(_holder)) {
        logLine("DragonBones: skeleton data \"%s\" already belongs elsewhere", key.c_str());
        return false;
    }
    // Data removed while in use may still carry this flag. Left set, it would let the last
    // armature pool an object the map points to.
    data->disposeWhenUnused = false;
    _dragonBonesDataMap.emplace(key, data);
    return true;
}

void BaseFactory::removeDragonBonesData(const std::string& name, bool disposeData) {
    auto found = _dragonBonesDataMap.find(name);
    if (found == _dragonBonesDataMap.end()) {
        return;
    }
    DragonBonesData* data = found->second;
    _dragonBonesDataMap.erase(found);
    if (disposeData) {
        dispose(data);
    } else {
        data->releaseHolder();
    }
}

bool BaseFactory::addTextureAtlasData(TextureAtlasData* data, const std::string& name) {
    if (!data || data->isInPool() || !_holder) {
        logLine("DragonBones: addTextureAtlasData of missing data");
        return false;
    }
    // operator[] creates the list when the name is new, which is why the refusal below erases it
    // again if it is still empty.
    std::vector<TextureAtlasData*>& list = _textureAtlasDataMap[name];
    if (std::find(list.begin(), list.end(), data) != list.end()) {
        return true;
    }
    if (data->getHolder() == _holder || !data->setHolder(_holder)) {
        logLine("DragonBones: atlas data \"%s\" already belongs elsewhere", name.c_str());
        if (list.empty()) {
            _textureAtlasDataMap.erase(name);
        }
        return false;
    }
    data->disposeWhenUnused = false;
    list.push_back(data);
    return true;
}

void BaseFactory::removeTextureAtlasData(const std::string& name, bool disposeData) {
    auto found = _textureAtlasDataMap.find(name);
    if (found == _textureAtlasDataMap.end()) {
        return;
    }
    // The list is moved out and its map entry erased first, so the map no longer names an atlas by
    // the time it is released or pooled.
    std::vector<TextureAtlasData*> list;
    list.swap(found->second);
    _textureAtlasDataMap.erase(found);
    for (TextureAtlasData* atlas : list) {
        if (disposeData) {
            dispose(atlas);
        } else {
            atlas->releaseHolder();
        }
    }
}

// A given skeleton name restricts the search to that data, with no fallback to the others. Without
// one, the first match wins: if "a" and "b" both contain the armature, the one from "a" is
// returned.
ArmatureData* BaseFactory::getArmatureData(const std::string& name, const std::string& dragonBonesName) const {
    if (!dragonBonesName.empty()) {
        DragonBonesData* data = getDragonBonesData(dragonBonesName);
        return data ? data->getArmature(name) : nullptr;
    }
    for (const auto& entry : _dragonBonesDataMap) {
        if (ArmatureData* armature = entry.second->getArmature(name)) {
            return armature;
        }
    }
    return nullptr;
}

void BaseFactory::clear(bool disposeData) {
    while (!_dragonBonesDataMap.empty()) {
        // The key passed is a reference into the very entry the call erases. The remove methods
        // must therefore not read name after their erase.
        removeDragonBonesData(_dragonBonesDataMap.begin()->first, disposeData);
    }
    while (!_textureAtlasDataMap.empty()) {
        removeTextureAtlasData(_textureAtlasDataMap.begin()->first, disposeData);
    }
    _embeddedAtlases.clear();
}

DragonBonesData* BaseFactory::getDragonBonesData(const std::string& name) const {
    auto found = _dragonBonesDataMap.find(name);
    return found == _dragonBonesDataMap.end() ? nullptr : found->second;
}

// Points at the factory's own list, not a copy. Adding other names leaves the pointer valid, but
// removing this name or clearing the factory ends it.
std::vector<TextureAtlasData*>* BaseFactory::getTextureAtlasData(const std::string& name) {
    auto found = _textureAtlasDataMap.find(name);
    return found == _textureAtlasDataMap.end() ? nullptr : &found->second;
}

}  // namespace dragonBones

namespace dragonBones {

namespace {
// Child armatures cannot lead back to their parent (the parser refuses it);
// the bound is a second guard.
constexpr int kMaxChildDepth = 16;
// What a build counts of what it makes: nominal sizes of the engine's
// objects (its slot class is the largest the build makes) and, per vertex
// of the largest mesh a slot can show, the vertex arrays the slot keeps.
constexpr std::size_t kArmatureBytes = 1024;
constexpr std::size_t kBoneBytes = 256;
constexpr std::size_t kSlotBytes = 1024;
constexpr std::size_t kMeshVertexBytes = 32;
}  // namespace

// Only child armatures are owned by an entry at this stage; display data and textures belong to
// the registered data. Nulling the pointer keeps a second call from returning the same armature
// twice.
void BaseFactory::_giveBack(std::vector<DisplayEntry>& entries) {
    for (DisplayEntry& entry : entries) {
        if (entry.armature) {
            entry.armature->returnToPoolUnchecked();
            entry.armature = nullptr;
        }
    }
}

// A refusal is sticky: later calls return false at once, so one build logs it a single time. The
// counter is raised before the comparison, so child armature 256 passes and 257 is refused,
// without drawing on the budget.
bool BaseFactory::BuildCount::take(std::size_t bytes, bool childArmature) {
    if (refused) {
        return false;
    }
    if (childArmature && ++childArmatures > kMaxChildArmatures) {
        logLine("DragonBones: %s refused: it would build more than %zu child armatures", call.c_str(),
                kMaxChildArmatures);
        refused = true;
    } else if (!budget.take(bytes)) {
        logLine("DragonBones: %s refused: %s", call.c_str(), budget.refusal().c_str());
        refused = true;
    }
    return !refused;
}

// The base hooks only log and return null, so a build ends here unless a derived class overrides
// them.
Armature* BaseFactory::_buildArmature(const BuildArmaturePackage&) const {
    logLine("DragonBones: this factory builds no armature");
    return nullptr;
}

Slot* BaseFactory::_buildSlot(const BuildArmaturePackage&, SlotData*, Armature*) const {
    logLine("DragonBones: this factory builds no slot");
    return nullptr;
}

// Finds the skeleton data first because the count is set up from it. Child armatures at every
// depth are charged to this same count, not to one of their own.
Armature* BaseFactory::buildArmature(const std::string& armatureName, const std::string& dragonBonesName,
                                     const std::string& skinName, const std::string& textureAtlasName) {
    const DragonBonesData* data = nullptr;
    if (!dragonBonesName.empty()) {
        data = getDragonBonesData(dragonBonesName);
    } else if (const ArmatureData* armature = getArmatureData(armatureName)) {
        data = armature->parent;
    }
    BuildCount count(data, "buildArmature(\"" + armatureName + "\")");
    return _buildArmatureAt(armatureName, dragonBonesName, skinName, textureAtlasName, 0, count);
}

// An explicit atlas name is binding: a texture missing there yields null. With an empty name, the
// list under the skeleton's name goes first, then every list in name order.
TextureData* BaseFactory::_getTextureData(const BuildArmaturePackage& dataPackage, const std::string& textureName,
                                          Armature* user) {
    auto search = [&](const std::vector<TextureAtlasData*>& list) -> TextureData* {
        for (TextureAtlasData* atlas : list) {
            if (TextureData* texture = atlas->getTexture(textureName)) {
                // Only the atlas that supplied a texture is reported to the armature, not those
                // searched in vain.
                user->_useTextureAtlas(atlas);
                return texture;
            }
        }
        return nullptr;
    };
    const std::string& name = dataPackage.textureAtlasName.empty() ? dataPackage.dataName
                                                                   : dataPackage.textureAtlasName;
    auto found = _textureAtlasDataMap.find(name);
    if (found != _textureAtlasDataMap.end()) {
        if (TextureData* texture = search(found->second)) {
            return texture;
        }
    }
    if (dataPackage.textureAtlasName.empty()) {
        for (const auto& entry : _textureAtlasDataMap) {
            if (TextureData* texture = search(entry.second)) {
                return texture;
            }
        }
    }
    return nullptr;
}

// A null display keeps an empty place: typed as a bounding box, it shows nothing.
DisplayEntry BaseFactory::_buildDisplayEntry(const BuildArmaturePackage& dataPackage, DisplayData* displayData,
                                             Armature* armature, int depth, BuildCount& count) {
    DisplayEntry entry;
    entry.data = displayData;
    if (!displayData) {
        entry.type = DisplayType::BoundingBox;
        return entry;
    }
    entry.type = displayData->type;
    switch (displayData->type) {
    case DisplayType::Image:
    case DisplayType::Mesh:
        entry.texture = _getTextureData(dataPackage, displayData->path, armature);
        break;
    case DisplayType::Armature:
        // The child is looked up in the same skeleton data, with its default skin and the parent's
        // atlas name. An empty path falls back to the display's name.
        entry.armature = _buildArmatureAt(displayData->path.empty() ? displayData->name : displayData->path,
                                          dataPackage.dataName, "", dataPackage.textureAtlasName, depth, count);
        break;
    default:
        break;
    }
    return entry;
}

bool BaseFactory::_buildDisplayList(const BuildArmaturePackage& dataPackage, const std::vector<DisplayData*>* displays,
                                    Armature* armature, int depth, BuildCount& count,
                                    std::vector<DisplayEntry>& entries) {
    entries.clear();
    static const std::vector<DisplayData*> kNone;
    const std::vector<DisplayData*>& list = displays ? *displays : kNone;
    // The slot keeps its mesh arrays at the largest mesh it can show.
    std::size_t vertices = 0;
    for (const DisplayData* displayData : list) {
        if (displayData && displayData->type == DisplayType::Mesh) {
            vertices = std::max<std::size_t>(vertices, static_cast<const MeshDisplayData*>(displayData)->vertexCount);
        }
    }
    // Charged before any entry is built, using the largest mesh rather than the sum: meshes of 40
    // and 100 vertices count 32 * 100 = 3200 bytes, plus the entries themselves.
    if (!count.take(kMeshVertexBytes * vertices + sizeof(DisplayEntry) * list.size())) {
        return false;
    }
    for (DisplayData* displayData : list) {
        entries.push_back(_buildDisplayEntry(dataPackage, displayData, armature, depth, count));
        // A null child alone does not stop the build, since its data may be missing or nested too
        // deep; only the refused flag does. The entry is pushed before this test so that _giveBack
        // covers it too.
        if (count.refused) {
            _giveBack(entries);
            return false;
        }
    }
    return true;
}

Armature* BaseFactory::_buildArmatureAt(const std::string& armatureName, const std::string& dragonBonesName,
                                        const std::string& skinName, const std::string& textureAtlasName,
                                        int depth, BuildCount& count) {
    if (!_dragonBones) {
        logLine("DragonBones: buildArmature without a runtime instance");
        return nullptr;
    }
    // The top armature has depth 0, so children are built down to depth 16 and a child at 17 comes
    // back null. This does not set the refused flag, so the parent is still built.
    if (depth > kMaxChildDepth) {
        logLine("DragonBones: child armatures nest too deep");
        return nullptr;
    }
    BuildArmaturePackage dataPackage;
    dataPackage.textureAtlasName = textureAtlasName;
    if (!dragonBonesName.empty()) {
        dataPackage.data = getDragonBonesData(dragonBonesName);
        dataPackage.dataName = dragonBonesName;
        dataPackage.armature = dataPackage.data ? dataPackage.data->getArmature(armatureName) : nullptr;
    } else {
        for (const auto& entry : _dragonBonesDataMap) {
            if (ArmatureData* armature = entry.second->getArmature(armatureName)) {
                // The entry's key is kept as dataName so that child armatures and default atlas
                // lookups stay with the skeleton data that matched.
                dataPackage.data = entry.second;
                dataPackage.dataName = entry.first;
                dataPackage.armature = armature;
                break;
            }
        }
    }
    if (!dataPackage.armature) {
        logLine("DragonBones: no armature data \"%s\" in \"%s\"", armatureName.c_str(), dragonBonesName.c_str());
        return nullptr;
    }
    // An unknown skin name silently falls back to the default skin. The skin can still be null if
    // there is no default, which the slot loop allows for.
    dataPackage.skin = skinName.empty() ? dataPackage.armature->defaultSkin : dataPackage.armature->getSkin(skinName);
    if (!dataPackage.skin) {
        dataPackage.skin = dataPackage.armature->defaultSkin;
    }
    const ArmatureData& data = *dataPackage.armature;
    // Charged before the hook runs, so a refusal here leaves nothing to undo. Ten bones and five
    // slots cost 1024 + 2560 + 5120 = 8704 bytes; any depth above 0 also counts as one child
    // armature.
    if (!count.take(kArmatureBytes + kBoneBytes * data.sortedBones.size() + kSlotBytes * data.sortedSlots.size(),
                    depth > 0)) {
        return nullptr;
    }
    Armature* armature = _buildArmature(dataPackage);
    if (!armature) {
        return nullptr;
    }
    for (BoneData* boneData : dataPackage.armature->sortedBones) {
        Bone* bone = BaseObject::borrowObject<Bone>();
        if (!bone || !bone->init(boneData, armature)) {
            if (bone) {
                // A bone that failed to initialise is returned by itself, ahead of the armature.
                bone->returnToPoolUnchecked();
            }
            armature->returnToPoolUnchecked();
            return nullptr;
        }
    }
    for (SlotData* slotData : dataPackage.armature->sortedSlots) {
        Slot* slot = _buildSlot(dataPackage, slotData, armature);
        if (!slot) {
            armature->returnToPoolUnchecked();
            return nullptr;
        }
        const std::vector<DisplayData*>* displays =
            dataPackage.skin ? dataPackage.skin->getDisplays(slotData->name) : nullptr;
        // The fallback works slot by slot: a skin that lists only one slot changes that one, and
        // the others show the default skin's displays. If neither lists the slot, it gets an empty
        // list.
        if (!displays && dataPackage.armature->defaultSkin) {
            displays = dataPackage.armature->defaultSkin->getDisplays(slotData->name);
        }
        std::vector<DisplayEntry> entries;
        if (!_buildDisplayList(dataPackage, displays, armature, depth + 1, count, entries)) {
            // Refused: nothing of the build stays (the slots made so far go
            // with the armature, their child armatures with them).
            armature->returnToPoolUnchecked();
            return nullptr;
        }
        // From here the slot has the child armatures in entries; before this call, a refusal has
        // _buildDisplayList give them back.
        slot->_setDisplayList(entries);
    }
    return armature;
}

}  // namespace dragonBones
