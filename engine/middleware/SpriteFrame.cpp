/*
 * Builds a sprite frame and keeps the count on its texture balanced: each init retains the texture
 * it is given, and a later init or the destructor releases it.
 */
#include "engine/middleware/SpriteFrame.h"

#include "engine/foundation/Log.h"

#include <cmath>
#include <new>

namespace engine::middleware {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const engine::Rect& rect, bool rotated,
                                            const engine::Vec2& offset, const engine::Size& originalSize) {
    auto* frame = new (std::nothrow) SpriteFrame();
    if (!frame) {
        engine::log("Middleware: cannot allocate a sprite frame");
        return nullptr;
    }
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) {
        _texture->release();
    }
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const engine::Rect& rect, bool rotated,
                                  const engine::Vec2& offset, const engine::Size& originalSize) {
    // Retained before the old one is released: a second init with the same texture, held by this
    // frame alone, would otherwise free it midway.
    if (texture) {
        texture->retain();
    }
    // A second init lets the earlier texture go.
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
    _rect = rect;
    _offset = offset;
    _originalSize = originalSize;
    _rotated = rotated;
    // NaN equals nothing, itself included, so detect this anchor with isnan, not ==.
    _anchorPoint = engine::Vec2(NAN, NAN);
    return true;
}

} // namespace engine::middleware
