#pragma once
// Texture atlases: pages (one texture each) and the named regions on them,
// read from the atlas text of FORMAT.md. Main thread only.

struct spAtlas;

enum spAtlasFilter {
    SP_ATLAS_UNKNOWN_FILTER = 0,
    SP_ATLAS_NEAREST = 1,
    SP_ATLAS_LINEAR = 2,
    SP_ATLAS_MIPMAP = 3,
    SP_ATLAS_MIPMAP_NEAREST_NEAREST = 4,
    SP_ATLAS_MIPMAP_LINEAR_NEAREST = 5,
    SP_ATLAS_MIPMAP_NEAREST_LINEAR = 6,
    SP_ATLAS_MIPMAP_LINEAR_LINEAR = 7,
};

enum spAtlasWrap {
    SP_ATLAS_CLAMPTOEDGE = 1,
    SP_ATLAS_REPEAT = 2,
};

struct spAtlasPage {
    const spAtlas* atlas = nullptr;
    const char* name = nullptr;
    int format = 7;
    int minFilter = 0, magFilter = 0;
    int uWrap = SP_ATLAS_CLAMPTOEDGE, vWrap = SP_ATLAS_CLAMPTOEDGE;
    // Set by the page texture hook.
    void* rendererObject = nullptr;
    int width = 0, height = 0;
    spAtlasPage* next = nullptr;
    // Whether the texture hook was called for this page.
    int textureRequested = 0;
};

struct spAtlasRegion {
    const char* name = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    int offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
    int rotate = 0;
    // Nine-patch splits and pads (left, right, top, bottom): read and kept,
    // all 0 when the region has none.
    int splits[4] = {0, 0, 0, 0};
    int pads[4] = {0, 0, 0, 0};
    spAtlasPage* page = nullptr;
    spAtlasRegion* next = nullptr;
};

struct spAtlas {
    spAtlasPage* pages = nullptr;
    spAtlasRegion* regions = nullptr;
    void* rendererObject = nullptr;
};

// Reads atlas text of the given length. Page paths are dir + "/" + name, or
// the name alone when dir is null or empty. Null on a fault (nothing is
// printed: spAtlas_lastError says why); the pages read so far are disposed
// through the hook.
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
// Reads the file through the file hook; its directory prefixes page paths.
spAtlas* spAtlas_createFromFile(const char* path, void* rendererObject);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);
// Calls the page dispose hook per page, then frees everything.
void spAtlas_dispose(spAtlas* atlas);

// The error of the last failed atlas read on this thread ("" after success).
const char* spAtlas_lastError();
