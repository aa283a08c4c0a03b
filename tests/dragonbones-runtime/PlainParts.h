/*
 * Lets a test build real armatures without a renderer. For each armature the factory borrows an
 * Armature from the pool and ties it to a new proxy, and the slots it builds are pooled objects
 * with empty drawing hooks. The factory owns both the DragonBones instance and the proxies, so it
 * has to outlive the armatures it builds.
 */
#pragma once
// A factory whose hooks make slots and proxies that draw nothing: for tests
// that read the runtime's own state (what each slot shows, hit tests).

#include <memory>
#include <string>
#include <vector>

#include "engine/dragonbones-runtime/BaseFactory.h"

namespace dragonBones {
namespace plain {

class PlainTexture : public TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(PlainTexture)
};

class PlainAtlas : public TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(PlainAtlas)
public:
    TextureData* createTexture() const override { return borrowObject<PlainTexture>(); }
};

class PlainSlot : public Slot {
    DRAGONBONES_BIND_CLASS_TYPE(PlainSlot)
protected:
    void _initDisplay(void*, bool) override {}
    void _disposeDisplay(void*, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void*, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override {}
    void _updateMesh() override {}
    void _updateTransform() override {}
    void _identityTransform() override {}
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateColor() override {}
};

class PlainProxy : public IArmatureProxy {
public:
    Armature* armature = nullptr;
    // Reports no listener for any event type, and dispatchDBEvent drops whatever is still sent.
    bool hasDBEventListener(const std::string&) const override { return false; }
    void dispatchDBEvent(const std::string&, EventObject*) override {}
    void addDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void removeDBEventListener(const std::string&, const std::function<void(EventObject*)>&) override {}
    void dbInit(Armature* value) override { armature = value; }
    void dbClear() override { armature = nullptr; }
    void dbUpdate() override {}
    void dispose(bool) override {
        // The pointer is null before dbInit and after dbClear, so disposing then does nothing.
        if (armature) armature->dispose();
    }
    Armature* getArmature() const override { return armature; }
    Animation* getAnimation() const override { return armature ? armature->getAnimation() : nullptr; }
};

class PlainFactory : public BaseFactory {
public:
    PlainFactory() { _dragonBones = instance = new DragonBones(nullptr); }
    // The body runs before the members are destroyed, so the proxies still exist while the
    // instance is deleted.
    ~PlainFactory() override { delete instance; }
    DragonBones* instance;
    // Armatures keep raw pointers to these proxies. Holding each through unique_ptr keeps its
    // address fixed when the vector grows, and mutable lets the const _buildArmature add to it.
    mutable std::vector<std::unique_ptr<PlainProxy>> proxies;

protected:
    TextureAtlasData* _buildTextureAtlasData(TextureAtlasData* data, void*) const override {
        // An atlas passed in is filled further; only null starts a new one.
        return data ? data : BaseObject::borrowObject<PlainAtlas>();
    }
    Armature* _buildArmature(const BuildArmaturePackage& dataPackage) const override {
        auto* armature = BaseObject::borrowObject<Armature>();
        proxies.push_back(std::make_unique<PlainProxy>());
        armature->init(dataPackage.armature, proxies.back().get(), proxies.back().get(), _dragonBones);
        return armature;
    }
    Slot* _buildSlot(const BuildArmaturePackage&, SlotData* slotData, Armature* armature) const override {
        auto* slot = BaseObject::borrowObject<PlainSlot>();
        // The slot stands in for both of its display objects, which the empty hooks never touch.
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

}  // namespace plain
}  // namespace dragonBones
