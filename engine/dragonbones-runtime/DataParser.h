#pragma once

#include <cstddef>

#include "engine/dragonbones-runtime/SkeletonData.h"
#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {

// Parses the skeleton JSON and atlas JSON of FORMAT.md. Input is never
// trusted: the first fault refuses the whole input (null or false, one log
// line) and every object taken so far goes back to the pool.
class JSONDataParser {
public:
    virtual ~JSONDataParser() = default;
    // `raw` holds `length` bytes; no terminator is needed.
    virtual DragonBonesData* parseDragonBonesData(const char* raw, std::size_t length, float scale = 1.0f);
    // Fills an empty atlas; on refusal the atlas keeps no region. A scale
    // of 0 or less takes the file's.
    virtual bool parseTextureAtlasData(const char* raw, std::size_t length, TextureAtlasData& atlas,
                                       float scale = 1.0f);
};

// Parses the binary container "DBDT" of FORMAT.md through the same checks
// as the JSON form; atlases stay JSON text. The data keeps a copy of the
// container's bytes.
class BinaryDataParser : public JSONDataParser {
public:
    static bool isBinary(const char* raw, std::size_t length);
    DragonBonesData* parseDragonBonesData(const char* raw, std::size_t length, float scale = 1.0f) override;
};

// Chooses the parser by the first four bytes ("DBDT": binary container).
DragonBonesData* parseSkeleton(const char* raw, std::size_t length, float scale = 1.0f);

}  // namespace dragonBones
