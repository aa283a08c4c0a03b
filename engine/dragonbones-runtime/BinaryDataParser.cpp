/*
 * Turns a binary skeleton container into skeleton data. The load budget is charged for the
 * container's copy first, then decode checks the prefix, the JSON header and the array ranges, and
 * buildDragonBonesData builds from the header and pointers into the caller's bytes. Each step runs
 * only if the one before it succeeded, and they share one error text, so a refusal gives one log
 * line and null. On success the data receives its own copy of the bytes.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/dragonbones-runtime/DataParser.h"
#include "engine/dragonbones-runtime/SkeletonBuilder.h"

namespace dragonBones {

namespace {

// 16 MiB, the longest header that is handed to the JSON parser.
constexpr std::uint32_t kMaxHeader = 16u << 20;
constexpr std::size_t kPrefix = 12;  // magic, version, header length
constexpr unsigned char kVersion[4] = {0, 0, 0, 2};
// The seven arrays of the `offset` pairs, in order, and their element sizes:
// int, float, frame int, frame float, frame, timeline, colour.
constexpr std::size_t kArrays = 7;
constexpr std::uint64_t kElement[kArrays] = {2, 4, 2, 4, 2, 2, 2};

// Little-endian whatever the machine: bytes 10 01 00 00 (hex) give 16 + 256 = 272. Each byte is
// widened before its shift, so the top one cannot overflow a signed int.
std::uint32_t u32(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// Checks the container's layout and reads its header; the arrays point into
// `bytes`. Every check is against `length`, nothing is read past it.
bool decode(const unsigned char* bytes, std::size_t length, rapidjson::Document& doc, BinaryArrays& arrays,
            std::string* error) {
    // The length test must come first: it makes the magic, the version and the header length
    // readable.
    if (length < kPrefix || std::memcmp(bytes, "DBDT", 4) != 0) {
        *error = "not a binary skeleton (magic or size)";
        return false;
    }
    if (std::memcmp(bytes + 4, kVersion, 4) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "binary version bytes %02x %02x %02x %02x are not 00 00 00 02", bytes[4],
                      bytes[5], bytes[6], bytes[7]);
        *error = text;
        return false;
    }
    const std::uint64_t headerLength = u32(bytes + 8);
    // The sum is done in 64 bits and cannot wrap. In a file of 100 bytes a header of 88 just fits
    // (12 + 88) and one of 89 is refused. Two bytes is the shortest JSON object.
    if (headerLength < 2 || headerLength > kMaxHeader || kPrefix + headerLength > length) {
        *error = "binary header length " + std::to_string(headerLength) + " does not fit the file";
        return false;
    }
    if (!parseJsonObject(doc, reinterpret_cast<const char*>(bytes + kPrefix), std::size_t(headerLength), error)) {
        *error = "binary header: " + *error;
        return false;
    }
    const rapidjson::Value* offset = doc.HasMember("offset") ? &doc["offset"] : nullptr;
    if (!offset || !offset->IsArray() || offset->Size() != 2 * kArrays) {
        *error = "binary header has no \"offset\" list of fourteen integers";
        return false;
    }
    std::uint64_t v[2 * kArrays];
    for (rapidjson::SizeType i = 0; i < 2 * kArrays; ++i) {
        const rapidjson::Value& item = (*offset)[i];
        // A value that is not a number becomes -1 and falls to the range test below.
        const double d = item.IsNumber() ? item.GetDouble() : -1.0;
        if (d < 0 || d > 4294967295.0 || d != std::floor(d)) {
            *error = "binary header \"offset\" holds a value that is not an integer of 0..2^32-1";
            return false;
        }
        v[i] = std::uint64_t(d);
    }
    // Each array inside the bytes after the header, whole elements, in
    // order without overlap; bytes between them are ignored.
    const std::uint64_t available = length - (kPrefix + headerLength);
    // Offsets count from the first byte after the header, not from the start of the file.
    const unsigned char* base = bytes + kPrefix + headerLength;
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < kArrays; ++i) {
        const std::uint64_t at = v[2 * i], size = v[2 * i + 1];
        // The order of the tests matters: at is known to be within available before the
        // subtraction, which would otherwise wrap. With 100 bytes available, an array at 96 of
        // size 8 fails because 8 > 4. An empty array may sit right at the end.
        if (at < end || size % kElement[i] != 0 || at > available || size > available - at) {
            *error = "binary array " + std::to_string(i) + " (" + std::to_string(at) + ", " + std::to_string(size) +
                     ") overlaps, splits an element or lies past the file's " + std::to_string(available) + " bytes";
            return false;
        }
        end = at + size;
    }
    // Byte sizes become element counts here. The frame and timeline pairs, v[8] to v[11], passed
    // the checks above but are not stored, hence the jump to v[12].
    arrays.ints = base + v[0];
    arrays.intCount = std::size_t(v[1] / 2);
    arrays.floats = base + v[2];
    arrays.floatCount = std::size_t(v[3] / 4);
    arrays.frameInts = base + v[4];
    arrays.frameIntCount = std::size_t(v[5] / 2);
    arrays.frameFloats = base + v[6];
    arrays.frameFloatCount = std::size_t(v[7] / 4);
    arrays.colours = base + v[12];
    arrays.colourCount = std::size_t(v[13] / 2);
    // The builder gets the header without the container's own layout list; the values needed are
    // already copied out.
    doc.RemoveMember("offset");
    return true;
}

}  // namespace

// Looks at the magic alone; a container of another version still counts as binary and is refused
// later by decode.
bool BinaryDataParser::isBinary(const char* raw, std::size_t length) {
    return raw && length >= 4 && std::memcmp(raw, "DBDT", 4) == 0;
}

DragonBonesData* BinaryDataParser::parseDragonBonesData(const char* raw, std::size_t length, float scale,
                                                        const std::string& source) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
    rapidjson::Document doc;
    BinaryArrays arrays;
    std::string error;
    DragonBonesData* data = nullptr;
    // Made before the null test, which is fine because it takes the length and a name, not the
    // bytes.
    engine::LoadBudget budget(length, source.empty() ? "binary skeleton" : source);
    if (!raw) {
        error = "no input";
    } else if (!budget.take(length)) {  // the copy of the container the data keeps
        error = budget.refusal();
    } else if (decode(bytes, length, doc, arrays, &error)) {
        data = buildDragonBonesData(doc, &arrays, scale, &error, &budget);
    }

    if (!data) {
        logLine("DragonBones: skeleton refused: %s", error.c_str());
        return nullptr;
    }
    // Done last, so a refused container is never copied. The arrays used during the build point
    // into the caller's buffer, while this copy belongs to the data.
    data->binary.assign(bytes, bytes + length);
    return data;
}

}  // namespace dragonBones
