#pragma once
// The engine's atlas and region data: the atlas holds its middleware
// texture, each region a sprite frame on it. Main thread only.

#include "engine/dragonbones-runtime/TextureAtlasData.h"
#include "engine/middleware/SpriteFrame.h"
#include "engine/middleware/Texture2D.h"

namespace dragonBones {

class CCTextureData : public TextureData {
    DRAGONBONES_BIND_CLASS_TYPE(CCTextureData)
public:
    CCTextureData() = default;
    ~CCTextureData() override;
    // One reference held; null until the atlas has a texture.
    engine::middleware::SpriteFrame* spriteFrame = nullptr;

    void releaseFrame();

protected:
    void _onClear() override;
};

class CCTextureAtlasData : public TextureAtlasData {
    DRAGONBONES_BIND_CLASS_TYPE(CCTextureAtlasData)
public:
    CCTextureAtlasData() = default;
    ~CCTextureAtlasData() override;

    // The same texture again does nothing. Another texture (or null)
    // releases the one it replaces; a texture makes frames for the regions
    // that have none, null releases every frame.
    void setRenderTexture(engine::middleware::Texture2D* value);
    engine::middleware::Texture2D* getRenderTexture() const { return _renderTexture; }
    TextureData* createTexture() const override;

protected:
    void _onClear() override;

private:
    engine::middleware::Texture2D* _renderTexture = nullptr;
};

}  // namespace dragonBones
