#pragma once
// The engine's factory: owns the shared runtime instance, builds the
// engine's classes through the runtime's hooks, loads files through
// FileUtils and advances the instance from the middleware manager's frame.

#include <string>

#include "engine/dragonbones-adaptor/CCArmatureDisplay.h"
#include "engine/dragonbones-adaptor/CCSlot.h"
#include "engine/dragonbones-adaptor/CCTextureAtlasData.h"
#include "engine/dragonbones-runtime/BaseFactory.h"
#include "engine/middleware/MiddlewareManager.h"

namespace dragonBones {

class CCFactory : public BaseFactory, public engine::middleware::IMiddleware {
public:
    static CCFactory* getFactory();
    // Deletes the shared instance (its armatures cleared first) and the
    // singleton, and detaches every other factory from the instance. During
    // an advance it waits for the outermost one to return.
    static void destroyFactory();
    static bool isInit() { return _factory != nullptr; }
    // Null without shared instance.
    static WorldClock* getClock();

    // Made by getFactory, or by scripts: uses the shared instance, which the
    // first factory makes (and registers itself with the manager).
    CCFactory();
    ~CCFactory() override;

    // What a built armature holds until it is disposed or its display let
    // go (its objects with their poses and display records): a base and so
    // much per slot and bone. Built and never disposed, the tests' "hero"
    // (10 slots, 3 bones) kept about 12 KiB each.
    static constexpr size_t kBuiltArmatureBytes = 2048;
    static constexpr size_t kBuiltArmaturePartBytes = 1024;

    void update(float dt) override;
    DragonBonesData* loadDragonBonesData(const std::string& filePath, const std::string& name = "",
                                         float scale = 1.0f);
    TextureAtlasData* loadTextureAtlasData(const std::string& filePath, const std::string& name = "",
                                           float scale = 1.0f);
    DragonBonesData* parseDragonBonesDataOnly(const std::string& filePathOrText, const std::string& name = "",
                                              float scale = 1.0f);
    void handleTextureAtlasData(bool isBinary, const std::string& name = "", float scale = 1.0f);
    CCArmatureDisplay* buildArmatureDisplay(const std::string& armatureName, const std::string& dragonBonesName = "",
                                            const std::string& skinName = "",
                                            const std::string& textureAtlasName = "");
    TextureAtlasData* getTextureAtlasDataByIndex(const std::string& name, int textureIndex) const;
    void removeTextureAtlasDataByIndex(const std::string& name, int textureIndex);
    // Nothing without shared instance or for null.
    void add(Armature* armature);
    void remove(Armature* armature);
    void stopSchedule();
    CCArmatureDisplay* getSoundEventManager() const;

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* textureAtlasData, void* textureAtlas) const override;
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const override;
    Slot* _buildSlot(const BuildArmaturePackage& dataPackage, SlotData* slotData, Armature* armature) const override;

private:
    static void destroyNow();

    static CCFactory* _factory;
    static DragonBones* _dragonBonesInstance;
    std::string _atlasFilePath;
    bool _noImagePrefix = false;
};

}  // namespace dragonBones
