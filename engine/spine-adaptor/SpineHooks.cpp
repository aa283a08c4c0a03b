/*
 * Supplies the runtime's hooks for loading and releasing atlas page textures and for reading
 * skeleton files. They are installed during static initialization, while the texture loader they
 * depend on arrives later through setTextureLoaderCallback. Until it is set, atlas pages get no
 * texture.
 */
#include "engine/spine-adaptor/SpineHooks.h"

#include "engine/files/FileUtils.h"
#include "engine/middleware/Texture2D.h"
#include "engine/spine-runtime/Atlas.h"

#include <GLES2/gl2.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace spine {

namespace {

TextureLoader s_textureLoader = nullptr;

// The runtime calls these hooks from the moment this module is linked in.
struct Installer {
    Installer() { installRuntimeHooks(); }
} s_installer;

} // namespace

void setTextureLoaderCallback(TextureLoader loader) { s_textureLoader = loader; }

unsigned int glFilter(int runtimeFilter) {
    switch (runtimeFilter) {
    case SP_ATLAS_NEAREST: return GL_NEAREST;
    case SP_ATLAS_LINEAR: return GL_LINEAR;
    case SP_ATLAS_MIPMAP: return GL_LINEAR_MIPMAP_LINEAR;
    case SP_ATLAS_MIPMAP_NEAREST_NEAREST: return GL_NEAREST_MIPMAP_NEAREST;
    case SP_ATLAS_MIPMAP_LINEAR_NEAREST: return GL_LINEAR_MIPMAP_NEAREST;
    case SP_ATLAS_MIPMAP_NEAREST_LINEAR: return GL_NEAREST_MIPMAP_LINEAR;
    case SP_ATLAS_MIPMAP_LINEAR_LINEAR: return GL_LINEAR_MIPMAP_LINEAR;
    // Unknown values fall back to a filter that needs no mipmaps.
    default: return GL_LINEAR;
    }
}

// Every value other than clamp-to-edge becomes repeat.
unsigned int glWrap(int runtimeWrap) { return runtimeWrap == SP_ATLAS_CLAMPTOEDGE ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

void createAtlasPageTexture(spAtlasPage* page, const char* path) {
    engine::middleware::Texture2D* texture = s_textureLoader ? s_textureLoader(path) : nullptr;
    // The page's size and renderer object stay as they were.
    if (!texture) {
        return;
    }
    // The page's own hold, given back in disposeAtlasPageTexture; render records point at the
    // texture without retaining it.
    texture->retain();
    engine::middleware::Texture2D::TexParams params{glFilter(page->minFilter), glFilter(page->magFilter),
                                                    glWrap(page->uWrap), glWrap(page->vWrap)};
    texture->setTexParameters(params);
    page->rendererObject = texture;
    // The loaded texture's real size replaces whatever the page had.
    page->width = texture->getPixelsWide();
    page->height = texture->getPixelsHigh();
}

void disposeAtlasPageTexture(spAtlasPage* page) {
    if (page->rendererObject) {
        static_cast<engine::middleware::Texture2D*>(page->rendererObject)->release();
        // Cleared so that a second call cannot release the texture twice.
        page->rendererObject = nullptr;
    }
}

// Returns a malloc'ed buffer that passes to the caller, or null on failure with length left
// untouched.
char* readSkeletonFile(const char* path, int* length) {
    if (!path) {
        return nullptr;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    engine::Data data = files->getDataFromFile(files->fullPathForFilename(path));
    // The limit leaves room for the extra byte: the largest size accepted is 2147483646, so size +
    // 1 still fits an int.
    if (data.isNull() || data.getSize() > INT_MAX - 1) {
        return nullptr;
    }
    size_t size = size_t(data.getSize());
    char* bytes = static_cast<char*>(malloc(size + 1));
    if (!bytes) {
        return nullptr;
    }
    // Copied because data's own bytes do not outlive this function.
    memcpy(bytes, data.getBytes(), size);
    // Not counted: keeps a reader that looks for a terminator inside the buffer.
    bytes[size] = 0;
    *length = int(size);
    return bytes;
}

void installRuntimeHooks() {
    // The order must match the fields of spHooks: create texture, dispose texture, read file.
    spHooks hooks{createAtlasPageTexture, disposeAtlasPageTexture, readSkeletonFile};
    spHooks_install(&hooks);
}

} // namespace spine
