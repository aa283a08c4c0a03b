/*
 * Keeps a table of image sizes indexed by face and level, filled by define, either directly or
 * through generateMipmaps, which derives the smaller levels from level 0. Both size and define
 * turn a target into a face with faceOf and reject what falls outside the table. The bytes total
 * is summed from the table on demand, so it always follows the latest definitions.
 */
#include "engine/webgl/WebGLTextureLevels.h"

#include <algorithm>

namespace engine {

int WebGLTextureLevels::faceOf(GLenum imageTarget) {
    if (imageTarget == GL_TEXTURE_2D) return 0;
    if (imageTarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && imageTarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        return int(imageTarget - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    return -1;
}

void WebGLTextureLevels::define(GLenum imageTarget, int32_t level, int32_t width, int32_t height) {
    const int face = faceOf(imageTarget);
    if (face < 0 || level < 0 || level >= kMaxLevels || width < 0 || height < 0) return;
    // Face 2, level 3 is slot 2 * 16 + 3 = 35; growing to reach it leaves the skipped slots at
    // width -1, never defined.
    const size_t at = size_t(face) * kMaxLevels + size_t(level);
    if (_sizes.size() <= at) _sizes.resize(at + 1);
    _sizes[at] = {width, height};
}

bool WebGLTextureLevels::size(GLenum imageTarget, int32_t level, int32_t* width, int32_t* height) const {
    *width = 0;
    *height = 0;
    const int face = faceOf(imageTarget);
    if (face < 0 || level < 0 || level >= kMaxLevels) return false;
    const size_t at = size_t(face) * kMaxLevels + size_t(level);
    // A defined 0 x 0 image passes and returns true; only width -1 means absent.
    if (at >= _sizes.size() || _sizes[at].width < 0) return false;
    *width = _sizes[at].width;
    *height = _sizes[at].height;
    return true;
}

uint64_t WebGLTextureLevels::bytes() const {
    uint64_t total = 0;
    for (const Size& image : _sizes) {
        // Widened before multiplying: 32768 x 32768 texels take 2^32 bytes.
        if (image.width > 0) total += uint64_t(image.width) * uint64_t(image.height) * 4;
    }
    return total;
}

void WebGLTextureLevels::generateMipmaps(GLenum bindTarget) {
    const int faces = bindTarget == GL_TEXTURE_CUBE_MAP ? 6 : bindTarget == GL_TEXTURE_2D ? 1 : 0;
    for (int face = 0; face < faces; ++face) {
        const GLenum target = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
        int32_t width = 0, height = 0;
        if (!size(target, 0, &width, &height) || width == 0 || height == 0) continue;
        // 8 x 3 gives 4 x 1, 2 x 1, 1 x 1.
        for (int32_t level = 1; level < kMaxLevels && (width > 1 || height > 1); ++level) {
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
            define(target, level, width, height);
        }
    }
}

} // namespace engine
