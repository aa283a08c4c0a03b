#pragma once
// The engine's slot: keeps the slot's geometry in the middleware vertex
// format, its local and world matrices and its colour bytes, so the
// armature display draws it without asking the runtime again.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/dragonbones-adaptor/CCTextureAtlasData.h"
#include "engine/dragonbones-runtime/Armature.h"
#include "engine/foundation/MathTypes.h"
#include "engine/middleware/RenderData.h"
#include "engine/middleware/Texture2D.h"

namespace dragonBones {

static_assert(sizeof(engine::Color4B) == 4, "colours are copied as one 32-bit word");

// A slot-space vertex: position and texture coordinates. The colour is
// the slot's, written by the render, so four of these fill one cache line
// (a region quad's).
struct LocalVertex {
    float x, y, u, v;
};
static_assert(sizeof(LocalVertex) == 16, "four local vertices to a cache line");

class CCSlot : public Slot {
    DRAGONBONES_BIND_CLASS_TYPE(CCSlot)
public:
    CCSlot() { _engineSlot = true; }
    ~CCSlot() override;

    // The slot as the engine's slot, null for another class (a type index
    // compare: the render asks for every slot every frame).
    static CCSlot* from(Slot* slot) {
        return slot && slot->getClassTypeIndex() == getTypeIndex() ? static_cast<CCSlot*>(slot) : nullptr;
    }

    // Null without texture data or sprite frame. Inline: asked for every
    // slot every frame.
    engine::middleware::Texture2D* getTexture() const { return getTexture(CCTextureData::getTypeIndex()); }
    // The same with CCTextureData::getTypeIndex() read once by the caller.
    engine::middleware::Texture2D* getTexture(std::size_t textureType) const {
        TextureData* data = _textureData;
        if (!data || data->getClassTypeIndex() != textureType) {
            return nullptr;
        }
        engine::middleware::SpriteFrame* frame = static_cast<CCTextureData*>(data)->spriteFrame;
        return frame ? frame->getTexture() : nullptr;
    }
    // The vertex colour bytes (r g b a in memory order) of the slot's colour
    // under the node colour nodeRgba (same byte order): each channel is
    // node × slot / 255, the colour channels also × slot alpha / 255 with
    // premultiplied alpha. Computed each time: a kept copy and its key
    // would take the room the quad's short form needs in the render line.
    uint32_t vertexColor(uint32_t nodeRgba, bool premultiplied) const {
        uint32_t slotRgba = 0;
        std::memcpy(&slotRgba, &color, 4);
        // An untinted slot under an untinted node, the usual case, is white
        // in both modes.
        if ((slotRgba & nodeRgba) == 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
        uint8_t node[4], slot[4], out[4];
        std::memcpy(node, &nodeRgba, 4);
        std::memcpy(slot, &slotRgba, 4);
        const uint32_t m = premultiplied ? slot[3] : 255;
        for (int i = 0; i < 3; ++i) {
            out[i] = uint8_t(uint32_t(node[i]) * slot[i] * m / (255 * 255));
        }
        out[3] = uint8_t(uint32_t(node[3]) * slot[3] / 255);
        uint32_t rgba = 0;
        std::memcpy(&rgba, out, 4);
        return rgba;
    }
    // Brings worldMatrix up to date, parent slots first. The common case, a
    // slot of a top-level armature whose matrix is current, stays inline.
    void updateWorldMatrix() {
        if (!_worldMatDirty && _armature && !_armature->getParent()) {
            return;
        }
        updateWorldMatrixSlow();
    }
    // The same for a slot of an armature the caller has at hand (the
    // render's walk): whether that armature is top-level is asked once for
    // all its slots, and the slot's first line stays unread.
    void updateWorldMatrix(bool topLevelArmature) {
        if (!_worldMatDirty && topLevelArmature) {
            return;
        }
        updateWorldMatrixSlow();
    }

    // Asks the cache for what the render reads of a slot: the runtime
    // slot's hot line and the render line after it. Addresses only, never
    // read here, so any slot may be passed (the display's loop runs it a
    // few slots ahead).
    static void prefetchRender(const Slot* slot) {
        if (!slot) {
            return;
        }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        constexpr std::size_t kBegin = offsetof(CCSlot, _displayDirty) & ~std::size_t(63);
        constexpr std::size_t kEnd = offsetof(CCSlot, _localVertices) + sizeof(_localVertices);
#pragma GCC diagnostic pop
        const char* at = reinterpret_cast<const char*>(slot);
        for (std::size_t line = kBegin; line < kEnd; line += 64) {
            __builtin_prefetch(at + line);
        }
    }

    // What the render reads comes first, right after the runtime slot's
    // hot line: it walks every slot of every armature each frame. With
    // that line's last 8 bytes this block fills the next line, so an
    // unchanged region slot's render reads these two lines and no more.
    uint32_t _vertexCount = 0;
    uint32_t _indexCount = 0;
    // worldMatrix's 2D part (a b c d tx ty): what the render reads of it.
    float _world[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    // A region quad in short, which the render expands: its corners are
    // (0, 0), (w, 0), (0, h), (w, h); the texture coordinates at the
    // picture's left and right (s = 0, 1) and top and bottom (q = 0, 1).
    float _quadWidth = 0.0f;
    float _quadHeight = 0.0f;
    float _quadU[2] = {};
    float _quadV[2] = {};
    engine::Color4B color;
    bool _worldMatDirty = true;
    // _localVertices are the quad's below, also given in short above.
    bool _quad = false;
    // The region is stored turned by 90 degrees (see _updateFrame).
    bool _quadRotated = false;
    // Slot-space vertices (positions, texture coordinates): a region
    // quad's are the slot's own four below, a mesh's in an array the slot
    // keeps; the render writes a mesh's transformed into the shared buffer.
    LocalVertex* _localVertices = nullptr;
    // A region quad's are shared by every quad.
    const uint16_t* _indices = nullptr;
    alignas(16) LocalVertex _quadVertices[4] = {};
    engine::Matrix4 worldMatrix;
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
    void updateWorldMatrixSlow();
    void copyWorld();
    // A mesh's arrays, kept at their largest size.
    LocalVertex* _meshVertices = nullptr;
    uint16_t* _meshIndices = nullptr;
    uint32_t _meshVertexCapacity = 0;
    uint32_t _meshIndexCapacity = 0;
    bool reserveMeshVertices(uint32_t count);
    bool reserveMeshIndices(uint32_t count);
    void useQuad();
    void freeArrays();
};

}  // namespace dragonBones
