#include "sdk/gamebox/account/OVAlterLoginVC.h"

#include "engine/foundation/Log.h"

namespace sdk::gamebox {

std::shared_ptr<OVAlterLoginVC> OVAlterLoginVC::create() { return std::make_shared<OVAlterLoginVC>(); }

OVAlterLoginVC::~OVAlterLoginVC() = default;

std::shared_ptr<OVAlterLoginVC> OVAlterLoginVC::loadAlterLoginVCResultSuccess(SuccessBlock success,
                                                                            FailedBlock failed) {
    auto controller = create();
    controller->setSuccessBlock(std::move(success));
    controller->setFailedBlock(std::move(failed));
    engine::log("gamebox: login screen not built yet");
    return controller;
}

void OVAlterLoginVC::ovLoginViewLoginSuccessLogintime(const Text&, const Text&, const Text&, const LoginResult&) {}
void OVAlterLoginVC::ovLoginViewLoginFaildeMessage(const std::optional<std::string>&,
                                                   const std::optional<std::string>&) {}
void OVAlterLoginVC::goBackToPreviousWindow() {}
void OVAlterLoginVC::touchesBegan(platform::ui::Point) {}
std::string OVAlterLoginVC::logoURL() { return {}; }
void OVAlterLoginVC::setSpeedOverlayShower(std::function<void()>) {}
void OVAlterLoginVC::loadView() { OVBaseVC::loadView(); }
void OVAlterLoginVC::viewDidLoad() { OVBaseVC::viewDidLoad(); }
void OVAlterLoginVC::viewWillAppear(bool animated) { OVBaseVC::viewWillAppear(animated); }
void OVAlterLoginVC::viewDidAppear(bool animated) { OVBaseVC::viewDidAppear(animated); }
void OVAlterLoginVC::askForSpeedOverlay() {}
void OVAlterLoginVC::applyLoginStyle() {}

} // namespace sdk::gamebox
