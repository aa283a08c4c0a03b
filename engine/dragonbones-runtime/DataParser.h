#pragma once

#include <cstddef>
#include <string>

#include "engine/dragonbones-runtime/SkeletonData.h"
#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {

// Parses the skeleton JSON and atlas JSON of FORMAT.md. Input is never
// trusted: the first fault refuses the whole input (null or false, one log
// line) and every object taken so far goes back to the pool. What a parse
// makes counts against a load budget of the input's size
// (engine/foundation/LoadBudget.h).
class JSONDataParser {
public:
    virtual ~JSONDataParser() = default;
    // `raw` holds `length` bytes; no terminator is needed. `source` names
    // the input (a file's path) in a refusal by the budget.
    virtual DragonBonesData* parseDragonBonesData(const char* raw, std::size_t length, float scale = 1.0f,
                                                  const std::string& source = std::string());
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
    DragonBonesData* parseDragonBonesData(const char* raw, std::size_t length, float scale = 1.0f,
                                          const std::string& source = std::string()) override;
};

// Chooses the parser by the first four bytes ("DBDT": binary container).
DragonBonesData* parseSkeleton(const char* raw, std::size_t length, float scale = 1.0f,
                               const std::string& source = std::string());

}  // namespace dragonBones
