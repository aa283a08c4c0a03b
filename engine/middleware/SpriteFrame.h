#pragma once
// One region of a middleware texture: rectangle, rotation, trim offset and
// untrimmed size. The frame holds one reference to its texture.
// Main thread only.

#include "engine/foundation/MathTypes.h"
#include "engine/foundation/Ref.h"
#include "engine/middleware/Texture2D.h"

namespace engine::middleware {

class SpriteFrame : public engine::Ref {
public:
    // Autoreleased; null when allocation fails.
    static SpriteFrame* createWithTexture(Texture2D* texture, const engine::Rect& rect, bool rotated,
                                          const engine::Vec2& offset, const engine::Size& originalSize);

    SpriteFrame() = default;
    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const engine::Rect& rect, bool rotated, const engine::Vec2& offset,
                         const engine::Size& originalSize);

    Texture2D* getTexture() const { return _texture; }
    const engine::Rect& getRect() const { return _rect; }
    bool isRotated() const { return _rotated; }
    const engine::Vec2& getOffset() const { return _offset; }
    const engine::Size& getOriginalSize() const { return _originalSize; }
    const engine::Vec2& getAnchorPoint() const { return _anchorPoint; }

private:
    engine::Vec2 _anchorPoint;
    engine::Rect _rect;
    bool _rotated = false;
    engine::Vec2 _offset;
    engine::Size _originalSize;
    Texture2D* _texture = nullptr;
};

} // namespace engine::middleware
