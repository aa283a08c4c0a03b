#pragma once
// The size of each image of one texture as the script's uploads defined it
// (texImage2D, compressedTexImage2D, copyTexImage2D, generateMipmap), as
// WebGL records it: sub-image calls are checked against these sizes before
// GL sees their offsets. ES 2 cannot be asked for a level's size.
// Main thread only.

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace engine {

class WebGLTextureLevels {
public:
    // Levels 0..15 are recorded (a side of 32768); no GL takes more.
    static constexpr int32_t kMaxLevels = 16;

    // 0 for GL_TEXTURE_2D, 0..5 for the cube faces, -1 for any other target.
    static int faceOf(GLenum imageTarget);

    // Records the size of the image at (face of imageTarget, level); a target
    // or level outside the table is not recorded.
    void define(GLenum imageTarget, int32_t level, int32_t width, int32_t height);
    // The recorded size; false (and 0 x 0) for an image never defined.
    bool size(GLenum imageTarget, int32_t level, int32_t* width, int32_t* height) const;
    // What glGenerateMipmap makes of the texture bound to bindTarget: each
    // face's level 0 halved down to 1 x 1. Nothing when level 0 is not defined.
    void generateMipmaps(GLenum bindTarget);
    // The storage of every image defined, at 4 bytes a texel (RGBA, the most
    // an ES 2 format without float takes).
    uint64_t bytes() const;

private:
    struct Size {
        int32_t width = -1; // -1: never defined
        int32_t height = 0;
    };
    // face x kMaxLevels + level; grown on demand (a 2D texture uses face 0 only).
    std::vector<Size> _sizes;
};

} // namespace engine
