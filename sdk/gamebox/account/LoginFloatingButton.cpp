/*
 * Holds one process-wide button in a function-local static, built on first use; a second install
 * drops the earlier one, so fetch installed() afresh instead of keeping its pointer.
 */
#include "sdk/gamebox/account/LoginFloatingButton.h"

#include "engine/foundation/Log.h"

namespace sdk::gamebox {

namespace {
std::shared_ptr<LoginFloatingButton>& slot() {
    static std::shared_ptr<LoginFloatingButton> button;
    return button;
}
} // namespace

void LoginFloatingButton::install(std::shared_ptr<LoginFloatingButton> button) { slot() = std::move(button); }

LoginFloatingButton* LoginFloatingButton::installed() {
    FAIL_IF(!slot(), nullptr, "gamebox: no floating button installed");
    return slot().get();
}

} // namespace sdk::gamebox
