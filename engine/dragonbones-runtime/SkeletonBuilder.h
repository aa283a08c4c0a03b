#pragma once
// Builds skeleton and atlas data from the JSON tree of FORMAT.md, whether it
// came from JSON text or from the binary container: one set of checks for
// both parsers. Internal to the runtime.

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

#include "engine/dragonbones-runtime/SkeletonData.h"
#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {

// The arrays of a binary container, already checked to lie in its bytes
// (possibly unaligned: values are copied out).
struct BinaryArrays {
    const unsigned char* ints = nullptr;  // int16
    std::size_t intCount = 0;
    const unsigned char* floats = nullptr;  // float32
    std::size_t floatCount = 0;
    const unsigned char* frames = nullptr;  // int16
    std::size_t frameCount = 0;
};

// Parses `length` bytes (no terminator needed) into `doc`; false and *error
// on a syntax fault or a top level that is not an object. Nesting costs no
// stack.
bool parseJsonObject(rapidjson::Document& doc, const char* raw, std::size_t length, std::string* error);

// Null on the first fault, with *error saying what; every object taken so
// far is back in the pool. `arrays` is null for JSON text; otherwise the
// list keys of the container hold ranges into them.
DragonBonesData* buildDragonBonesData(const rapidjson::Value& root, const BinaryArrays* arrays, float scale,
                                      std::string* error);

// Fills `atlas`; on a fault *error is set and regions added so far stay in
// the atlas for the caller to return.
bool buildTextureAtlasData(const rapidjson::Value& root, TextureAtlasData& atlas, float scale, std::string* error);

}  // namespace dragonBones
