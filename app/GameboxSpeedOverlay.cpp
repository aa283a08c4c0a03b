// The game-box login screen shows the speed overlay's button when the
// platform allows it; the application, which holds both, connects them.

#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "speed-overlay/Acc.h"

namespace {
const bool installed = (sdk::gamebox::OVAlterLoginVC::setSpeedOverlayShower(&speed_overlay::acc::acc_showTouch), true);
} // namespace
