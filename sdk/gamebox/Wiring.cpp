// The game-box SDK's top, where its parts meet: the login road (account/)
// and the pay centre (pay/) get the menu's floating button, which they do
// not name themselves.

#include "sdk/gamebox/account/LoginFloatingButton.h"
#include "sdk/gamebox/menu/REZHelperBtn.h"
#include "sdk/gamebox/pay/PayFloatingButton.h"

namespace {

const bool wired = (sdk::gamebox::LoginFloatingButton::install(sdk::gamebox::loginFloatingButton()),
                    sdk::gamebox::PayFloatingButton::install([] { sdk::gamebox::REZHelperBtn::hide(); },
                                                             [] { sdk::gamebox::REZHelperBtn::show(); }),
                    true);

} // namespace
