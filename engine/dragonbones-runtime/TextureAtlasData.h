#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/dragonbones-runtime/BaseObject.h"
#include "engine/dragonbones-runtime/Geom.h"

namespace dragonBones {

class TextureAtlasData;

// One region of an atlas; the adaptor's subclass adds its sprite frame.
class TextureData : public BaseObject {
public:
    static Rectangle* createRectangle() { return new (std::nothrow) Rectangle(); }

    bool rotated = false;
    std::string name;
    Rectangle region;
    Rectangle* frame = nullptr;  // owned; null when the region is untrimmed
    TextureAtlasData* parent = nullptr;

    ~TextureData() override { delete frame; }

protected:
    void _onClear() override;
};

// An atlas: its image and its regions by name (ordered by name).
class TextureAtlasData : public BaseObject {
public:
    bool autoSearch = false;
    unsigned width = 0;
    unsigned height = 0;
    float scale = 1.0f;
    std::string name;
    std::string imagePath;
    std::map<std::string, TextureData*> textures;

    // Live armatures built from this data. Removed from its factory with
    // dispose while in use, it is pooled when the count falls to 0.
    unsigned useCount = 0;
    bool disposeWhenUnused = false;
    void retainUse() { ++useCount; }
    void releaseUse();

    // A pooled region of the adaptor's class.
    virtual TextureData* createTexture() const = 0;
    // Takes the region into this atlas; a duplicate name, or a region that
    // already belongs to an atlas, is refused (false, one log line) and stays
    // the caller's.
    bool addTexture(TextureData* value);
    TextureData* getTexture(const std::string& textureName) const;

protected:
    void _onClear() override;
    bool _isInUse() const override { return useCount > 0; }
};

}  // namespace dragonBones
