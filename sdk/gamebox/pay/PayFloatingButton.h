#pragma once
// What the pay centre asks of the floating button, which lives above it in
// the menu: hidden while the centre is open, shown again when it closes with
// a player logged in. The game-box SDK's top (sdk/gamebox/Wiring.cpp)
// installs the menu button's steps at start; without them nothing happens.
//
// Ownership: the steps are kept for the life of the process.
// Threads: main thread only.

#include <functional>

namespace sdk::gamebox {

class PayFloatingButton {
public:
    static void install(std::function<void()> hide, std::function<void()> show);
    static void hide();
    static void show();
};

} // namespace sdk::gamebox
