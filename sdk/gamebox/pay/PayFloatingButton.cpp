/*
 * Holds one pair of callbacks and runs the matching one on hide or show, so callers need not know
 * the button itself.
 */
#include "sdk/gamebox/pay/PayFloatingButton.h"

#include <utility>

namespace sdk::gamebox {

namespace {
struct Steps {
    std::function<void()> hide;
    std::function<void()> show;
};
Steps& steps() {
    // Built on first use, so install also works during static initialisation.
    static Steps installed;
    return installed;
}
} // namespace

void PayFloatingButton::install(std::function<void()> hide, std::function<void()> show) {
    steps() = {std::move(hide), std::move(show)};
}

void PayFloatingButton::hide() {
    if (steps().hide) steps().hide();
}

void PayFloatingButton::show() {
    if (steps().show) steps().show();
}

} // namespace sdk::gamebox
