/*
 * Keeps one-shot callbacks in the order they were added, each tagged with its owner and a token,
 * until they are forgotten, run or cleared.
 */
#include "sdk/gamebox/shared/EndHooks.h"

#include <utility>

namespace sdk::gamebox {

EndHooks::Token EndHooks::add(Id owner, std::function<void()> ended) {
    // Counting before use makes the first token 1, which leaves 0 free for no hook.
    const Token token = ++tokens_;
    hooks_.push_back({token, owner, std::move(ended)});
    return token;
}

void EndHooks::forget(Token token) {
    if (!token) return;
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it)
        if (it->token == token) {
            hooks_.erase(it);
            return;
        }
}

void EndHooks::run(Id owner) {
    std::vector<Hook> due;
    for (auto it = hooks_.begin(); it != hooks_.end();) {
        if (it->owner == owner) {
            due.push_back(std::move(*it));
            it = hooks_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& hook : due)
        if (hook.ended) hook.ended();
}

} // namespace sdk::gamebox
