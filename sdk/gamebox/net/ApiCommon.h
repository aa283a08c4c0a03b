// Helpers the account and payment APIs share: the values every request
// carries, the account session a request belongs to, and the first reading
// of a decoded reply. Main thread only, as the APIs' callbacks are.
#pragma once

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/foundation/Value.h"
#include "engine/foundation/Log.h"
#include "platform/ui/MainQueue.h"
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

// What the caller of a request that was not sent for lack of an open
// session hears: the text, and the code where its failure takes one (the
// pay centre's own refusal of a payment for nobody reads the same).
inline constexpr const char* kNoSession = "请先登录";
inline constexpr const char* kNoSessionCode = "1";

using FailedText = std::function<void(const std::optional<std::string>&)>;
using FailedTextAndCode = std::function<void(const std::optional<std::string>&, const std::optional<std::string>&)>;

// The failure of a call that was not sent, on the next turn of the main
// loop, as every answer of a request comes: never inside the call itself.
inline void notSent(FailedText failed) {
    if (!failed) return;
    platform::ui::MainQueue::async([failed = std::move(failed)] { failed(std::string(kNoSession)); });
}
inline void notSent(FailedTextAndCode failed) {
    if (!failed) return;
    platform::ui::MainQueue::async(
        [failed = std::move(failed)] { failed(std::string(kNoSession), std::string(kNoSessionCode)); });
}

// A request that names an account goes out only under its open session;
// else nothing is sent (one log line) and each failure callback given hears
// kNoSession once: a caller never waits for a request that never went.
template <typename... Failed>
bool sendable(AccountSession::Id session, const std::string& path, Failed... failed) {
    if (AccountSession::isOpen(session)) return true;
    engine::log("gamebox: %s is not sent: no account session is open for it", path.c_str());
    (notSent(std::move(failed)), ...);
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
