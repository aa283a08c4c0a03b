#include "engine/middleware/Texture2D.h"

namespace engine::middleware {

void Texture2D::setTexParameters(const TexParams& params) {
    if (!_texParamCallback) {
        return;
    }
    // A copy: the callback may replace itself while it runs.
    TexParamCallback callback = _texParamCallback;
    callback(_realTextureIndex, params.minFilter, params.magFilter, params.wrapS, params.wrapT);
}

} // namespace engine::middleware
