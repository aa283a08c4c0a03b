#pragma once
// What the skeleton runtime leaves to the engine: a texture for each atlas
// page (from the texture loader the caller installs for one atlas read),
// its release, and reading files through the engine's file access. The
// hooks are installed into the runtime when this module is loaded.
// Main thread only.

#include "engine/spine-runtime/Extension.h"

struct spAtlasPage;

namespace engine::middleware {
class Texture2D;
}

namespace spine {

// Page path to the page's texture, or null.
using TextureLoader = engine::middleware::Texture2D* (*)(const char* path);

// Fills (or, with null, empties) the one process-wide loader slot.
void setTextureLoaderCallback(TextureLoader loader);

// Retains the loader's texture for the page, hands the page's filters and
// wraps to it, and gives the page the texture's size. Without a texture the
// page stays textureless and nothing is retained or asked.
void createAtlasPageTexture(spAtlasPage* page, const char* path);
// Releases the page's texture, if it has one.
void disposeAtlasPageTexture(spAtlasPage* page);
// The whole file (resolved through the search paths) in a malloc buffer
// with one zero byte after the counted bytes; null when unreadable or empty.
char* readSkeletonFile(const char* path, int* length);

// Installs the three hooks into the runtime (done at load time too).
void installRuntimeHooks();

// GL values of the runtime's filter and wrap numbers.
unsigned int glFilter(int runtimeFilter);
unsigned int glWrap(int runtimeWrap);

} // namespace spine
