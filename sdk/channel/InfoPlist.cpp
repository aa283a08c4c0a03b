/*
 * Looks up one key by loading the whole property list again on each call, and reduces a missing
 * file, a missing key and an unsuitable value to the same empty result.
 */
#include "sdk/channel/InfoPlist.h"

#include "engine/files/FileUtils.h"

namespace sdk {

std::optional<std::string> InfoPlist::value(const std::string& key) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist("Info.plist")) return std::nullopt;
    engine::ValueMap info = files->getValueMapFromFile("Info.plist");
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    switch (it->second.getType()) {
    case engine::Value::Type::STRING:
    // Numbers are converted, so an integer entry 12 comes back as "12".
    case engine::Value::Type::INTEGER:
    case engine::Value::Type::UNSIGNED:
    case engine::Value::Type::FLOAT:
    case engine::Value::Type::DOUBLE:
        return it->second.asString();
    default:
        return std::nullopt;
    }
}

} // namespace sdk
