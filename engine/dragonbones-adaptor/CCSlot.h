#pragma once
// The engine's slot: keeps the slot's geometry in the middleware vertex
// format, its local and world matrices and its colour bytes, so the
// armature display draws it without asking the runtime again.

#include <cstdint>

#include "engine/dragonbones-runtime/Armature.h"
#include "engine/foundation/MathTypes.h"
#include "engine/middleware/RenderData.h"
#include "engine/middleware/Texture2D.h"

namespace dragonBones {

class CCSlot : public Slot {
    DRAGONBONES_BIND_CLASS_TYPE(CCSlot)
public:
    CCSlot() = default;
    ~CCSlot() override;

    // The slot as the engine's slot, null for another class (a type index
    // compare: the render asks for every slot every frame).
    static CCSlot* from(Slot* slot) {
        return slot && slot->getClassTypeIndex() == getTypeIndex() ? static_cast<CCSlot*>(slot) : nullptr;
    }

    // Null without texture data or sprite frame.
    engine::middleware::Texture2D* getTexture() const;
    // Brings worldMatrix up to date, parent slots first.
    void updateWorldMatrix();

    engine::Matrix4 worldMatrix;
    bool _worldMatDirty = true;
    engine::middleware::Vertex* _localVertices = nullptr;
    engine::middleware::Vertex* _worldVertices = nullptr;
    uint16_t* _indices = nullptr;
    uint32_t _vertexCount = 0;
    uint32_t _indexCount = 0;
    engine::Color4B color;
    engine::Matrix4 _localMatrix;

protected:
    void _onClear() override;
    void _initDisplay(void*, bool) override {}
    void _disposeDisplay(void*, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void*, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override;
    void _updateMesh() override;
    void _updateTransform() override;
    void _identityTransform() override;
    void _updateVisible() override {}
    void _updateBlendMode() override;
    void _updateColor() override;

private:
    bool reserveVertices(uint32_t count);
    bool reserveIndices(uint32_t count);
    void freeArrays();
};

}  // namespace dragonBones
