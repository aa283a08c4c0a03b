#pragma once
// What the login road asks of the floating button, which lives above it
// in the menu: the login screen hides a shown button while it is open and,
// after a login, shows it (made on first use) with the login's reply, the
// failure callback through which the menu reports its logout, and the
// play-time countdown, all of the account session the game now plays (none
// while nobody plays); the facade's logout runs the button's logout steps.
// The game-box SDK's top (sdk/gamebox/Wiring.cpp) installs the menu's button
// at start; without one each step logs a line and does nothing.
//
// Ownership: the installed button is kept for the life of the process.
// Threads: main thread only.

#include "sdk/gamebox/net/ReplyModels.h"

#include <functional>
#include <memory>
#include <string>

namespace sdk::gamebox {

class LoginFloatingButton {
public:
    using FailedBlock = std::function<void(const std::string& message, const std::string& code)>;

    virtual ~LoginFloatingButton() = default;

    // Hides the button when there is one.
    virtual void hideIfCreated() = 0;
    // Shows the button, or makes it, hands it the login's reply and the
    // failure callback (both the played session's), and starts its
    // countdown; with nobody playing, nothing.
    virtual void showAfterLogin(const LoginResult& loginData, FailedBlock failed) = 0;
    // The logout steps: button hidden, countdown cancelled, "login/logout"
    // sent, the next login screen not logging the account in at once.
    virtual void logOut() = 0;

    static void install(std::shared_ptr<LoginFloatingButton> button);
    // The installed button, or null (with a log line).
    static LoginFloatingButton* installed();
};

} // namespace sdk::gamebox
