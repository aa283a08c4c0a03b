#pragma once
// The one account the game-box SDK holds, written and cleared as a whole in
// ShareVale: a login's account name, password, session id and real-name
// state, then the chosen sub-account (the game's user); a logout clears them
// all. Each change moves the generation on, so a reply that remembers the
// generation it was sent under can tell that the account it belonged to has
// since been replaced or logged out, and then changes nothing.
//
// Threads: main thread only.

#include "sdk/gamebox/shared/ShareVale.h"

#include <cstdint>

namespace sdk::gamebox {

class AccountSession {
public:
    using Text = ShareVale::Text;

    // A login's values (the main account's); loginStyle is the caller's.
    static void signIn(const Text& userName, const Text& passWord, const Text& sid, const Text& isRz);
    // The sub-account the game plays as, with its main account's name,
    // password and session id again (a logout meanwhile cleared them).
    static void choose(const Text& userName, const Text& passWord, const Text& sid, const Text& subUserName);
    // A logout: the account name becomes the empty text, the password,
    // session id, sub-account and real-name state are removed.
    static void signOut();
    // Moved on by each of the above.
    static uint64_t generation();
};

} // namespace sdk::gamebox
