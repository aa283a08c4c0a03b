/*
 * Registers a storyboard scene whose controller makes its web view and starts the page load once,
 * in viewDidLoad; later appearances only show the bar and refit the frame, so the page is not
 * reloaded.
 */
#include "sdk/gamebox/account/OVForgetPasswordVC.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/net/ApiPaths.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {
// The comma expression runs the registration during static initialisation and leaves true in the
// constant.
const bool registered = (Storyboard::registerController("OVUserShow", "OVForgetPasswordVC",
                                                        [] { return OVForgetPasswordVC::create(); }),
                         true);
} // namespace

void OVForgetPasswordVC::viewWillAppear(bool animated) {
    OVBaseVC::viewWillAppear(animated);
    hiddenNavBar(false);
}

void OVForgetPasswordVC::viewDidLoad() {
    (void)registered;
    OVBaseVC::viewDidLoad();
    web_ = WebViewBackend::make();
    web_->addToSuperview(view());
    web_->setFrame(view()->bounds());
    SetBarTitleViewWithTitle("忘记密码", bundleImage("OV_ForgetPwd_Icon"));
    WebViewBackend::Request request;
    request.url = forgotPasswordPage();
    web_->load(request);
}

void OVForgetPasswordVC::viewDidAppear(bool animated) {
    OVBaseVC::viewDidAppear(animated);
    // Bounds read in viewDidLoad can predate the final layout, so the page is fitted again.
    if (web_) web_->setFrame(view()->bounds());
}

void OVForgetPasswordVC::popAction() {
    if (auto nav = navigationController()) nav->popViewController(false);
}

} // namespace sdk::gamebox
