#pragma once
// The middleware fixture (headless GL, started script engine, manager) with
// textures for atlas pages given through the texture-loader slot, and small
// skeleton files written per test.

#include "engine/middleware/Texture2D.h"
#include "engine/spine-adaptor/SpineHooks.h"
#include "engine/spine-adaptor/SpineRenderer.h"
#include "tests/middleware/MiddlewareFixture.h"
#include "tests/support/Spawn.h"

#include <cstdio>
#include <map>
#include <string>

namespace spinetest {

using Texture = ::engine::middleware::Texture2D;

struct TextureParams {
    int32_t index;
    uint32_t minFilter, magFilter, wrapS, wrapT;
};

// Textures by page file name (the path's last part); each records the
// parameters handed to it.
struct Textures {
    static inline std::map<std::string, Texture*> byName;
    static inline std::vector<TextureParams> params;

    static Texture* load(const char* path) {
        std::string name(path);
        size_t slash = name.find_last_of('/');
        auto it = byName.find(slash == std::string::npos ? name : name.substr(slash + 1));
        return it == byName.end() ? nullptr : it->second;
    }

    Texture* add(const std::string& name, int32_t index, int32_t width, int32_t height) {
        auto* texture = new Texture();
        texture->setRealTextureIndex(index);
        texture->setPixelsWide(width);
        texture->setPixelsHigh(height);
        texture->setTexParamCallback([](int32_t i, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            params.push_back({i, a, b, c, d});
        });
        byName[name] = texture;
        return texture;
    }

    Textures() {
        byName.clear();
        params.clear();
    }
    ~Textures() {
        spine::setTextureLoaderCallback(nullptr);
        for (auto& [name, texture] : byName) {
            texture->release();
        }
        byName.clear();
    }
};

inline std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = testsupport::tempPath(name);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    return path;
}

inline std::string dataPath(const std::string& name) {
    return std::string(ENGINE_SOURCE_DIR) + "/tests/data/spine/" + name;
}

// Reads an atlas with the loader installed only for that read, as the
// scripts' atlas-from-text path does.
inline spAtlas* atlasWithTextures(const std::string& file) {
    spine::setTextureLoaderCallback(Textures::load);
    spAtlas* atlas = spAtlas_createFromFile(file.c_str(), nullptr);
    spine::setTextureLoaderCallback(nullptr);
    return atlas;
}

} // namespace spinetest
