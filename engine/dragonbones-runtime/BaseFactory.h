#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/Armature.h"
#include "engine/dragonbones-runtime/DataParser.h"

namespace dragonBones {

// What the build hooks get: the data an armature is built from.
struct BuildArmaturePackage {
    std::string dataName;
    std::string textureAtlasName;
    DragonBonesData* data = nullptr;
    ArmatureData* armature = nullptr;
    SkinData* skin = nullptr;
};

// The data side of the runtime's factory: skeleton data by name, atlas data
// lists by name. Registered data is held by the factory: scripts cannot
// pool it until it is removed.
class BaseFactory {
public:
    BaseFactory();
    virtual ~BaseFactory();
    BaseFactory(const BaseFactory&) = delete;
    BaseFactory& operator=(const BaseFactory&) = delete;

    // Parses and registers a non-null result under `name` (empty: the
    // data's own name). Its embedded atlases become the ones an atlas parse
    // without text takes, one by one.
    virtual DragonBonesData* parseDragonBonesData(const char* rawData, std::size_t length,
                                                  const std::string& name = "", float scale = 1.0f);
    // `rawData` null takes the next embedded atlas of the last parsed
    // skeleton data. Registers under `name`, the empty name included.
    virtual TextureAtlasData* parseTextureAtlasData(const char* rawData, std::size_t length, void* textureAtlas,
                                                    const std::string& name = "", float scale = 1.0f);
    // False (one log line, nothing changes) for null, a name already taken
    // by other data, or data that belongs elsewhere.
    virtual bool addDragonBonesData(DragonBonesData* data, const std::string& name = "");
    virtual void removeDragonBonesData(const std::string& name, bool disposeData = true);
    virtual bool addTextureAtlasData(TextureAtlasData* data, const std::string& name = "");
    virtual void removeTextureAtlasData(const std::string& name, bool disposeData = true);
    // With no skeleton name, searches every skeleton data by name order.
    virtual ArmatureData* getArmatureData(const std::string& name, const std::string& dragonBonesName = "") const;
    virtual void clear(bool disposeData = true);

    // Builds the armature with its bones, slots, displays and child
    // armatures through the hooks. An empty skin name takes the default
    // skin; an empty atlas name looks in the atlases registered under the
    // skeleton data's name, then in every atlas. Null (one log line) when
    // the factory has no instance or the data is missing, and when the
    // build would make more than its data's load budget or more than
    // kMaxChildArmatures child armatures (nothing of it is left).
    virtual Armature* buildArmature(const std::string& armatureName, const std::string& dragonBonesName = "",
                                    const std::string& skinName = "", const std::string& textureAtlasName = "");
    DragonBones* getDragonBones() const { return _dragonBones; }
    // Child armatures one build (or one replacement) may make, at every
    // depth together.
    static constexpr std::size_t kMaxChildArmatures = 256;

    // Replacements (FactoryReplace.cpp; rules in the README). Each answers
    // false (one log line, nothing changes) for a missing or pooled object.
    // Each listed slot not excluded shows the skin's displays; with
    // `isOverride` the slots the skin does not list show nothing, without
    // it they keep theirs. A null list excludes nothing.
    virtual bool replaceSkin(Armature* armature, SkinData* skin, bool isOverride = false,
                             const std::vector<std::string>* exclude = nullptr);
    // replaceSkin without override.
    bool changeSkin(Armature* armature, SkinData* skin, const std::vector<std::string>* exclude = nullptr);
    // The armature plays `armatureData`'s animations: only those with
    // `isOverride`, else added to its own (names it has stay its own).
    virtual bool replaceAnimation(Armature* armature, ArmatureData* armatureData, bool isOverride = true);
    // The display `displayName` of `slotName` in the default skin of the
    // named armature data, shown by `slot` at `displayIndex`.
    virtual bool replaceSlotDisplay(const std::string& dragonBonesName, const std::string& armatureName,
                                    const std::string& slotName, const std::string& displayName, Slot* slot,
                                    int displayIndex = -1);
    // Display index -1: the current one (0 when the slot shows nothing);
    // null display data empties that place of the list.
    virtual bool replaceDisplay(Slot* slot, DisplayData* displayData, int displayIndex = -1);

    DragonBonesData* getDragonBonesData(const std::string& name) const;
    std::vector<TextureAtlasData*>* getTextureAtlasData(const std::string& name);

protected:
    // Called with null to make a new atlas data of the adaptor's class, then
    // with the parsed atlas data and the texture to bind them.
    virtual TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData,
                                                     void* textureAtlas) const = 0;

    // Takes an armature from the pool and initialises it with the package's
    // data, a proxy and this factory's instance.
    virtual Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const;
    // Takes a slot of the adaptor's class and initialises it.
    virtual Slot* _buildSlot(const BuildArmaturePackage& dataPackage, SlotData* slotData, Armature* armature) const;

    JSONDataParser _dataParser;
    DragonBones* _dragonBones = nullptr;
    std::map<std::string, DragonBonesData*> _dragonBonesDataMap;
    std::map<std::string, std::vector<TextureAtlasData*>> _textureAtlasDataMap;

    // The file being parsed by parseDragonBonesData, named in a refusal by
    // its budget (the adaptor's file loads set it around their parse).
    std::string _parseSource;

private:
    // What one build (or replacement) has made (BuildCount.h).
    struct BuildCount;

    Armature* _buildArmatureAt(const std::string& armatureName, const std::string& dragonBonesName,
                               const std::string& skinName, const std::string& textureAtlasName, int depth,
                               BuildCount& count);
    TextureData* _getTextureData(const BuildArmaturePackage& dataPackage, const std::string& textureName,
                                 Armature* user);
    DisplayEntry _buildDisplayEntry(const BuildArmaturePackage& dataPackage, DisplayData* displayData,
                                    Armature* armature, int depth, BuildCount& count);
    // The display list a slot of `armature` gets from `displays`; false,
    // with the child armatures made for it given back, when the count
    // refuses the build.
    bool _buildDisplayList(const BuildArmaturePackage& dataPackage, const std::vector<DisplayData*>* displays,
                           Armature* armature, int depth, BuildCount& count, std::vector<DisplayEntry>& entries);
    // Returns the child armatures of entries no slot took.
    static void _giveBack(std::vector<DisplayEntry>& entries);
    // The package of the skeleton data `object` belongs to; false when it
    // belongs to none.
    bool _packageOf(BaseObject* object, BuildArmaturePackage& out) const;

    BaseObject* _holder;  // the mark of data held by this factory
    std::deque<std::string> _embeddedAtlases;
};

}  // namespace dragonBones
