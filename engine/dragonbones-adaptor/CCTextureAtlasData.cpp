/*
 * Reference counting that ties an atlas's texture to its regions' sprite frames, through which
 * slots find what to draw. Regions must be in `textures` before the texture is set: frames are
 * made only when it changes, so a region added later gets none.
 */
#include "engine/dragonbones-adaptor/CCTextureAtlasData.h"

namespace dragonBones {

CCTextureData::~CCTextureData() { releaseFrame(); }

// Nulling the pointer lets both clear and destructor run this without a double release.
void CCTextureData::releaseFrame() {
    if (spriteFrame) {
        spriteFrame->release();
        spriteFrame = nullptr;
    }
}

void CCTextureData::_onClear() {
    TextureData::_onClear();
    releaseFrame();
}

CCTextureAtlasData::~CCTextureAtlasData() {
    if (_renderTexture) {
        _renderTexture->release();
        _renderTexture = nullptr;
    }
}

TextureData* CCTextureAtlasData::createTexture() const { return BaseObject::borrowObject<CCTextureData>(); }

void CCTextureAtlasData::setRenderTexture(engine::middleware::Texture2D* value) {
    if (value == _renderTexture) {
        return;
    }
    engine::middleware::Texture2D* replaced = _renderTexture;
    _renderTexture = value;
    if (value) {
        value->retain();
        for (auto& entry : textures) {
            auto* texture = dynamic_cast<CCTextureData*>(entry.second);
            // A region with a frame keeps it, even one on the replaced texture; setting null first
            // forces new frames.
            if (!texture || texture->spriteFrame) {
                continue;
            }
            const Rectangle& region = texture->region;
            // The region has its size as stored, the frame the upright picture's: a rotated 30 x
            // 50 region gives a 50 x 30 frame.
            const float width = texture->rotated ? region.height : region.width;
            const float height = texture->rotated ? region.width : region.height;
            texture->spriteFrame = engine::middleware::SpriteFrame::createWithTexture(
                value, engine::Rect(region.x, region.y, width, height), texture->rotated, engine::Vec2(0, 0),
                engine::Size(width, height));
            if (texture->spriteFrame) {
                texture->spriteFrame->retain();
            }
        }
    } else {
        for (auto& entry : textures) {
            if (auto* texture = dynamic_cast<CCTextureData*>(entry.second)) {
                texture->releaseFrame();
            }
        }
    }
    // Each frame keeps its own reference: nothing drawn disappears.
    if (replaced) {
        replaced->release();
    }
}

void CCTextureAtlasData::_onClear() {
    TextureAtlasData::_onClear();
    // Drops the atlas's own reference only; regions release their frames in their own _onClear.
    if (_renderTexture) {
        _renderTexture->release();
        _renderTexture = nullptr;
    }
}

}  // namespace dragonBones
