#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/dragonbones-runtime/DataParser.h"
#include "engine/dragonbones-runtime/SkeletonBuilder.h"

namespace dragonBones {

namespace {

constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kMaxHeader = 16u << 20;
constexpr std::size_t kPrefix = 12;  // magic, version, header length

std::uint32_t u32(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

std::uint64_t align4(std::uint64_t value) { return (value + 3) & ~std::uint64_t(3); }

bool zeros(const unsigned char* from, const unsigned char* to) {
    for (; from < to; ++from) {
        if (*from != 0) {
            return false;
        }
    }
    return true;
}

// Checks the container's layout and reads its header; the arrays point into
// `bytes`. Every check is against `length`, nothing is read past it.
bool decode(const unsigned char* bytes, std::size_t length, rapidjson::Document& doc, BinaryArrays& arrays,
            std::string* error) {
    if (length < kPrefix || std::memcmp(bytes, "DBDT", 4) != 0) {
        *error = "not a binary container (magic or size)";
        return false;
    }
    if (u32(bytes + 4) != kVersion) {
        *error = "binary container version " + std::to_string(u32(bytes + 4)) + " is not 1";
        return false;
    }
    const std::uint64_t headerLength = u32(bytes + 8);
    if (headerLength < 2 || headerLength > kMaxHeader || kPrefix + headerLength > length) {
        *error = "binary header length " + std::to_string(headerLength) + " does not fit the file";
        return false;
    }
    const std::uint64_t arraysStart = align4(kPrefix + headerLength);
    if (arraysStart > length || !zeros(bytes + kPrefix + headerLength, bytes + arraysStart)) {
        *error = "binary header padding is missing or not zero";
        return false;
    }
    if (!parseJsonObject(doc, reinterpret_cast<const char*>(bytes + kPrefix), std::size_t(headerLength), error)) {
        *error = "binary header: " + *error;
        return false;
    }
    const rapidjson::Value* offset = doc.HasMember("offset") ? &doc["offset"] : nullptr;
    if (!offset || !offset->IsArray() || offset->Size() != 6) {
        *error = "binary header has no \"offset\" list of six integers";
        return false;
    }
    std::uint64_t v[6];
    for (rapidjson::SizeType i = 0; i < 6; ++i) {
        const rapidjson::Value& item = (*offset)[i];
        const double d = item.IsNumber() ? item.GetDouble() : -1.0;
        if (d < 0 || d > 4294967295.0 || d != std::floor(d)) {
            *error = "binary header \"offset\" holds a value that is not an integer of 0..2^32-1";
            return false;
        }
        v[i] = std::uint64_t(d);
    }
    const std::uint64_t available = length - arraysStart;
    // The arrays follow one another: int16, float32 from the next multiple
    // of 4, frames right after; the file ends with the frame array.
    if (v[0] != 0 || v[1] % 2 != 0 || v[2] != align4(v[1]) || v[3] % 4 != 0 || v[4] != v[2] + v[3] ||
        v[5] % 2 != 0 || v[4] + v[5] != available) {
        *error = "binary arrays do not follow one another to the end of the file";
        return false;
    }
    const unsigned char* base = bytes + arraysStart;
    if (!zeros(base + v[1], base + v[2])) {
        *error = "binary array padding is not zero";
        return false;
    }
    arrays.ints = base;
    arrays.intCount = std::size_t(v[1] / 2);
    arrays.floats = base + v[2];
    arrays.floatCount = std::size_t(v[3] / 4);
    arrays.frames = base + v[4];
    arrays.frameCount = std::size_t(v[5] / 2);
    doc.RemoveMember("offset");
    return true;
}

}  // namespace

bool BinaryDataParser::isBinary(const char* raw, std::size_t length) {
    return raw && length >= 4 && std::memcmp(raw, "DBDT", 4) == 0;
}

DragonBonesData* BinaryDataParser::parseDragonBonesData(const char* raw, std::size_t length, float scale) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
    rapidjson::Document doc;
    BinaryArrays arrays;
    std::string error;
    DragonBonesData* data = nullptr;
    if (!raw) {
        error = "no input";
    } else if (decode(bytes, length, doc, arrays, &error)) {
        data = buildDragonBonesData(doc, &arrays, scale, &error);
    }
    if (!data) {
        logLine("DragonBones: skeleton refused: %s", error.c_str());
        return nullptr;
    }
    data->binary.assign(bytes, bytes + length);
    return data;
}

}  // namespace dragonBones
