/*
 * Builds the dictionaries that class methods hand to scripts, from a string map or from JSON text.
 * JSON is parsed into a document and then copied recursively, so the result does not depend on the
 * document, which dies with the call.
 */
#include "app/BridgeDictionary.h"

#include "engine/foundation/Json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace app {

namespace {

using platform::BridgeObject;

// The parse bounded the nesting, so this recursion is bounded too.
BridgeObject convert(const rapidjson::Value& value) {
    if (value.IsObject()) {
        std::vector<std::pair<std::string, BridgeObject>> entries;
        entries.reserve(value.MemberCount());
        for (const auto& member : value.GetObject()) {
            // The explicit length keeps names that contain a zero character whole; string values
            // are copied the same way.
            entries.emplace_back(std::string(member.name.GetString(), member.name.GetStringLength()),
                                 convert(member.value));
        }
        return BridgeObject::dictionary(std::move(entries));
    }
    if (value.IsString()) return BridgeObject::string(std::string(value.GetString(), value.GetStringLength()));
    // Every number becomes a double, so integers beyond 2^53 are rounded: 9007199254740993 arrives
    // as 9007199254740992.
    if (value.IsNumber()) return BridgeObject::numberOf(value.GetDouble());
    if (value.IsBool()) return BridgeObject::boolean(value.GetBool());
    if (value.IsNull()) return BridgeObject::other("<null>");
    // An array: its JSON text.
    rapidjson::StringBuffer buffer;
    // Values inside an array are not converted one by one: [1, null] crosses as the text [1,null].
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return BridgeObject::other(std::string(buffer.GetString(), buffer.GetSize()));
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
    if (!engine::parseJson(json, doc, "dictionaryWithJsonString") || !doc.IsObject()) return BridgeObject::nil();
    return convert(doc);
}

} // namespace app
