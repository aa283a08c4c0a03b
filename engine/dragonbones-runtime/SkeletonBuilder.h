#pragma once
// Builds skeleton and atlas data from the JSON tree of FORMAT.md, whether it
// came from JSON text or from the binary container: one set of checks for
// both parsers. Internal to the runtime.

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

#include "engine/dragonbones-runtime/SkeletonData.h"
#include "engine/foundation/LoadBudget.h"
#include "engine/dragonbones-runtime/TextureAtlasData.h"

namespace dragonBones {

// The arrays of a binary container that its header's keys index, already
// checked to lie in its bytes (possibly unaligned: values are copied out).
struct BinaryArrays {
    const unsigned char* ints = nullptr;  // int16 (triangle indices, read as uint16)
    std::size_t intCount = 0;
    const unsigned char* floats = nullptr;  // float32 (mesh and polygon lists)
    std::size_t floatCount = 0;
    const unsigned char* frameInts = nullptr;  // int16 (z-order pairs)
    std::size_t frameIntCount = 0;
    const unsigned char* frameFloats = nullptr;  // float32 (deform vertices, curves)
    std::size_t frameFloatCount = 0;
    const unsigned char* colours = nullptr;  // int16, eight per colour
    std::size_t colourCount = 0;
};

// Parses `length` bytes (no terminator needed) into `doc`; false and *error
// on a syntax fault or a top level that is not an object. Nesting costs no
// stack.
bool parseJsonObject(rapidjson::Document& doc, const char* raw, std::size_t length, std::string* error);

// Null on the first fault, with *error saying what; every object taken so
// far is back in the pool. `arrays` is null for JSON text; otherwise the
// list keys of the container hold ranges into them, and each range is made
// into a list once for each use (frames and displays naming it share it).
// What is made counts against the budget, whose file size the data keeps.
DragonBonesData* buildDragonBonesData(const rapidjson::Value& root, const BinaryArrays* arrays, float scale,
                                      std::string* error, engine::LoadBudget* budget);

// Fills `atlas`; on a fault *error is set and regions added so far stay in
// the atlas for the caller to return.
bool buildTextureAtlasData(const rapidjson::Value& root, TextureAtlasData& atlas, float scale, std::string* error,
                           engine::LoadBudget* budget);

}  // namespace dragonBones
