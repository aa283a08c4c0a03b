#pragma once
// The game's generation: the game that runs now, from the start of its
// script engine to its next restart (the game's own, or the one a logout
// leads it to). The application tells the SDK of each restart
// (`restarted`) before the restarted game's scripts run. What a game asked
// and awaits an answer for holds its generation and asks to be told of its
// end (`whenEnded`): a payment ends with the game that asked it, and its
// outcome never reaches the next one (sdk/gamebox/pay/README.md). What is
// the player's (the account session, a login under way, the floating
// menu) outlives a restart (sdk/gamebox/account/README.md).
//
// Threads: main thread only. The end hooks run inside `restarted`, after
// the new generation has begun (a hook sees the new one current, and the
// new game may ask again inside one).

#include "sdk/gamebox/shared/EndHooks.h"

#include <functional>

namespace sdk::gamebox {

class GameGeneration {
public:
    // From 1; ids only grow.
    using Id = uint64_t;
    using Token = EndHooks::Token;

    static Id current();
    static bool isCurrent(Id id) { return id == current(); }
    // The game's script engine restarted: the running generation ends and
    // its hooks run.
    static void restarted();
    // `ended` runs once, when generation `id` ends. For one that is not
    // current nothing is kept (0 is returned) and nothing runs.
    static Token whenEnded(Id id, std::function<void()> ended);
    // The hook will not run (0 and spent tokens are ignored).
    static void forget(Token token);
};

} // namespace sdk::gamebox
