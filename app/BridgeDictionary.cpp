#include "app/BridgeDictionary.h"

#include "engine/foundation/Log.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace app {

namespace {

using platform::BridgeObject;

constexpr int kMaxDepth = 512;

bool convert(const rapidjson::Value& value, int depth, BridgeObject* out) {
    if (value.IsObject()) {
        if (depth >= kMaxDepth) return false;
        std::vector<std::pair<std::string, BridgeObject>> entries;
        entries.reserve(value.MemberCount());
        for (const auto& member : value.GetObject()) {
            BridgeObject converted;
            if (!convert(member.value, depth + 1, &converted)) return false;
            entries.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()),
                                 std::move(converted));
        }
        *out = BridgeObject::dictionary(std::move(entries));
    } else if (value.IsString()) {
        *out = BridgeObject::string(std::string(value.GetString(), value.GetStringLength()));
    } else if (value.IsNumber()) {
        *out = BridgeObject::numberOf(value.GetDouble());
    } else if (value.IsBool()) {
        *out = BridgeObject::boolean(value.GetBool());
    } else if (value.IsNull()) {
        *out = BridgeObject::other("<null>");
    } else {
        // An array: its JSON text (its nesting was bounded by the parse).
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        *out = BridgeObject::other(std::string(buffer.GetString(), buffer.GetSize()));
    }
    return true;
}

} // namespace

BridgeObject bridgeDictionary(const std::map<std::string, std::string>& entries) {
    std::vector<std::pair<std::string, BridgeObject>> converted;
    converted.reserve(entries.size());
    for (const auto& [key, value] : entries) converted.emplace_back(key, BridgeObject::string(value));
    return BridgeObject::dictionary(std::move(converted));
}

BridgeObject bridgeDictionaryFromJson(const std::string& json) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) return BridgeObject::nil();
    BridgeObject out;
    if (!convert(doc, 0, &out)) {
        engine::log("dictionaryWithJsonString: nested deeper than %d levels", kMaxDepth);
        return BridgeObject::nil();
    }
    return out;
}

} // namespace app
