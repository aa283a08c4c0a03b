// Helpers the account and payment APIs share: the values every request
// carries, the account session a request belongs to, and the first reading
// of a decoded reply. Main thread only, as the APIs' callbacks are.
#pragma once

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/foundation/Value.h"
#include "engine/foundation/Log.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace sdk::gamebox::api_common {

inline constexpr const char* kCannotConnect = "无法连接服务器";
inline constexpr const char* kTransportCode = "501";

inline ShareVale& share() { return ShareVale::sharedInstance(); }

// The account a request of the open session names.
inline const AccountSession::Account& account() { return AccountSession::account(); }

// A request that names an account goes out only under its open session;
// else nothing is sent and nothing is called back (one log line).
inline bool sendable(AccountSession::Id session, const std::string& path) {
    if (AccountSession::isOpen(session)) return true;
    engine::log("gamebox: %s of an ended account session is not sent", path.c_str());
    return false;
}

// A callback of a request sent under `session`: after that session's end
// the answer only logs ("<path> answered (<what>) ...").
template <typename... Args>
std::function<void(Args...)> inSession(AccountSession::Id session, std::string path, const char* what,
                                       std::function<void(Args...)> callback) {
    if (!callback) return callback;
    return [session, path = std::move(path), what, callback = std::move(callback)](Args... args) {
        if (!AccountSession::isOpen(session)) {
            engine::log("gamebox: %s answered (%s) after its account session ended; only logged", path.c_str(), what);
            return;
        }
        callback(std::forward<Args>(args)...);
    };
}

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
