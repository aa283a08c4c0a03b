/*
 * Holds the running game's number and the hooks waiting on it; a restart advances the number, then
 * runs the hooks filed under the old one.
 */
#include "sdk/gamebox/shared/GameGeneration.h"

#include "engine/foundation/Log.h"

#include <utility>

namespace sdk::gamebox {

namespace {

struct State {
    GameGeneration::Id current = 1;
    EndHooks hooks;
};

// Never destroyed: screens that end during the program's exit still ask it.
State& state() {
    static State* s = new State();
    return *s;
}

} // namespace

GameGeneration::Id GameGeneration::current() { return state().current; }

void GameGeneration::restarted() {
    State& s = state();
    // From 1, ended is 1 and current is 2 before a hook runs, so whenEnded(1) inside a hook gives
    // 0.
    const Id ended = s.current++;
    engine::log("gamebox: the game restarted; what its generation %llu asked ends with it", (unsigned long long)ended);
    s.hooks.run(ended);
}

GameGeneration::Token GameGeneration::whenEnded(Id id, std::function<void()> ended) {
    return isCurrent(id) ? state().hooks.add(id, std::move(ended)) : 0;
}

void GameGeneration::forget(Token token) { state().hooks.forget(token); }

} // namespace sdk::gamebox
