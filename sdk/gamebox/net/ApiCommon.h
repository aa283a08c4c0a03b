// Helpers the account and payment APIs share: the values every request
// carries and the first reading of a decoded reply. Main thread only, as the
// APIs' callbacks are.
#pragma once

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/foundation/Value.h"
#include "sdk/gamebox/shared/ShareVale.h"

#include <optional>
#include <string>

namespace sdk::gamebox::api_common {

inline constexpr const char* kCannotConnect = "无法连接服务器";
inline constexpr const char* kTransportCode = "501";

inline ShareVale& share() { return ShareVale::sharedInstance(); }

inline std::optional<platform::Value> advertisingIdentifier() {
    return platform::Value(platform::DeviceProfile::current().advertisingIdentifier);
}

// Only a dictionary carries a reply's keys; anything else counts as a reply
// that does not decode.
inline std::optional<platform::Value> dictionaryOrNothing(const std::optional<platform::Value>& object) {
    if (!object || object->type() != platform::Value::Type::Dictionary) return std::nullopt;
    return object;
}

// A reply value as the text handed to a failure callback: none for an
// absent value or JSON null, a number by its description.
inline std::optional<std::string> textOf(const std::optional<platform::Value>& value) {
    if (!value || value->isNull()) return std::nullopt;
    if (value->type() == platform::Value::Type::Text) return value->asText();
    return platform::description(*value);
}

} // namespace sdk::gamebox::api_common
