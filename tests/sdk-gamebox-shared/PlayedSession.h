#pragma once
// A player as the login road leaves one for the game-box SDK: an account
// session begun for `account` (its login reply) and played as `sub` (the
// game was told); `loggingIn` stops at the reply; `endSession` is the
// logout (the stored account cleared too).

#include "platform/foundation/Value.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <string>

namespace gbtest {

inline sdk::gamebox::AccountSession::Id playAs(const std::string& account, const std::string& sub = "",
                                               const std::string& sid = "sid-1") {
    using sdk::gamebox::AccountSession;
    const AccountSession::Id id = AccountSession::begin(platform::Value(account), platform::Value("abc123"),
                                                        platform::Value(sid), std::nullopt);
    AccountSession::play(id, platform::Value(sub.empty() ? account + "_1" : sub));
    return id;
}

// A login under way: its reply began a session the game was not told of yet.
inline sdk::gamebox::AccountSession::Id loggingIn(const std::string& account, const std::string& sid = "sid-1") {
    using sdk::gamebox::AccountSession;
    return AccountSession::begin(platform::Value(account), platform::Value("abc123"), platform::Value(sid),
                                 std::nullopt);
}

inline void endSession() { sdk::gamebox::AccountSession::signOut(); }

} // namespace gbtest
