/*
 * Loads skeletons and atlases from JSON text: the text is parsed into a document, and the builder
 * turns that into data under a load budget made from the input's length. parseSkeleton looks at
 * the bytes to choose between the binary and the JSON parser. A refusal is logged with its text
 * and ends in null or false.
 */
#include <string>

#include "engine/dragonbones-runtime/DataParser.h"
#include "engine/dragonbones-runtime/SkeletonBuilder.h"

namespace dragonBones {

DragonBonesData* JSONDataParser::parseDragonBonesData(const char* raw, std::size_t length, float scale,
                                                      const std::string& source) {
    rapidjson::Document doc;
    std::string error;
    DragonBonesData* data = nullptr;
    engine::LoadBudget budget(length, source.empty() ? "skeleton JSON" : source);
    if (parseJsonObject(doc, raw, length, &error)) {
        data = buildDragonBonesData(doc, nullptr, scale, &error, &budget);
    }

    if (!data) {
        logLine("DragonBones: skeleton refused: %s", error.c_str());
    }
    return data;
}

bool JSONDataParser::parseTextureAtlasData(const char* raw, std::size_t length, TextureAtlasData& atlas,
                                           float scale) {
    rapidjson::Document doc;
    std::string error;
    engine::LoadBudget budget(length, "atlas JSON");
    if (parseJsonObject(doc, raw, length, &error) && buildTextureAtlasData(doc, atlas, scale, &error, &budget)) {
        return true;
    }
    // A refused atlas keeps no half-read regions: the swap empties its map first, then each region
    // goes back to the pool.
    std::map<std::string, TextureData*> regions;
    regions.swap(atlas.textures);
    for (auto& entry : regions) {
        entry.second->returnToPoolUnchecked();
    }
    logLine("DragonBones: atlas refused: %s", error.c_str());
    return false;
}

DragonBonesData* parseSkeleton(const char* raw, std::size_t length, float scale, const std::string& source) {
    if (BinaryDataParser::isBinary(raw, length)) {
        return BinaryDataParser().parseDragonBonesData(raw, length, scale, source);
    }
    return JSONDataParser().parseDragonBonesData(raw, length, scale, source);
}

}  // namespace dragonBones
