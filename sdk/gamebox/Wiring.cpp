// The game-box SDK's top, where its parts meet: the login road (account/)
// gets the menu's floating button, which it does not name itself.

#include "sdk/gamebox/account/LoginFloatingButton.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"

namespace {

const bool wired = (sdk::gamebox::LoginFloatingButton::install(sdk::gamebox::loginFloatingButton()), true);

} // namespace
