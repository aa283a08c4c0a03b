/*
 * Fills and empties the pooled records of a texture atlas and its regions. The map holds the
 * regions by name, and clearing an atlas sends them back to the pool with it. Releasing the last
 * use can pool the atlas itself, so the caller must not touch it afterwards.
 */
#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {

void TextureData::_onClear() {
    rotated = false;
    name.clear();
    region.clear();
    delete frame;
    frame = nullptr;
    parent = nullptr;  // not owned: never read here
}

bool TextureAtlasData::addTexture(TextureData* value) {
    if (!value || value->isInPool()) {
        logLine("DragonBones: addTexture of a missing texture data");
        return false;
    }
    if (textures.count(value->name) != 0) {
        logLine("DragonBones: atlas \"%s\" already has a region \"%s\"", name.c_str(), value->name.c_str());
        return false;
    }
    if (!value->setHolder(this)) {
        logLine("DragonBones: region \"%s\" already belongs to another atlas", value->name.c_str());
        return false;
    }
    value->parent = this;
    textures.emplace(value->name, value);
    return true;
}

TextureData* TextureAtlasData::getTexture(const std::string& textureName) const {
    auto found = textures.find(textureName);
    return found == textures.end() ? nullptr : found->second;
}

void TextureAtlasData::_onClear() {
    std::map<std::string, TextureData*> owned;
    // The map is emptied before the regions go back, so code run by their return finds no region
    // still listed here.
    owned.swap(textures);
    for (auto& entry : owned) {
        entry.second->returnToPoolUnchecked();
    }
    autoSearch = false;
    width = height = 0;
    scale = 1.0f;
    name.clear();
    imagePath.clear();
    useCount = 0;
    disposeWhenUnused = false;
}

void TextureAtlasData::releaseUse() {
    if (useCount > 0 && --useCount == 0 && disposeWhenUnused) {
        returnToPoolUnchecked();
    }
}

}  // namespace dragonBones
