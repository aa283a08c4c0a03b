#pragma once
// Hooks that run once when what they belong to ends (an account session, a
// game's generation): each is kept under its owner's id, with a token to
// forget it by. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

namespace sdk::gamebox {

class EndHooks {
public:
    using Id = uint64_t;
    using Token = uint64_t; // 0 stands for no hook

    Token add(Id owner, std::function<void()> ended);
    // The hook will not run (0 and spent tokens are ignored).
    void forget(Token token);
    // Takes the hooks of `owner` out first, then runs them in the order they
    // were added: a hook that adds or forgets others changes none of these.
    void run(Id owner);
    void clear() { hooks_.clear(); }

private:
    struct Hook {
        Token token;
        Id owner;
        std::function<void()> ended;
    };
    Token tokens_ = 0;
    std::vector<Hook> hooks_;
};

} // namespace sdk::gamebox
