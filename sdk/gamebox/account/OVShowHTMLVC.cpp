/*
 * Shows the user agreement in a web view with a spinner over it until the load ends or fails.
 * viewDidLoad creates the web view, sets its delegate and calls loadurl, whose spinner stopSpinner
 * later finds by its tag. A load can fail at once, so delegate and spinner must both be in place
 * before it starts.
 */
#include "sdk/gamebox/account/OVShowHTMLVC.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/net/ApiPaths.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {
const bool registered = (Storyboard::registerController("OVUserShow", "OVShowHTMLVC",
                                                        [] { return OVShowHTMLVC::create(); }),
                         true);
} // namespace

std::string OVShowHTMLVC::agreementAddress() {
    std::string base = apiBase();
    // No separator is added, so the base has to bring its own trailing slash.
    return base.empty() ? std::string() : base + api::kAgreement;
}

void OVShowHTMLVC::viewDidLoad() {
    (void)registered;
    OVBaseVC::viewDidLoad();
    WebView_ = WebViewBackend::make();
    WebView_->addToSuperview(view());
    WebView_->setFrame(view()->bounds());
    // The controller owns the web view, which holds these callbacks; a strong pointer would keep
    // the controller alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto stop = [weak](const std::string&) {
        if (auto self = std::static_pointer_cast<OVShowHTMLVC>(weak.lock())) self->stopSpinner();
    };
    WebViewBackend::Delegate delegate;
    delegate.shouldStart = [](const std::string&) { return true; };
    delegate.didFinish = stop;
    delegate.didFail = stop;
    WebView_->setDelegate(std::move(delegate));
    WebView_->setBounces(false);
    loadurl(agreementAddress());
    SetBarTitleViewWithTitle("用户协议", bundleImage("OV_User_Protocol"));
    hiddenNavBar(false);
}

void OVShowHTMLVC::viewDidAppear(bool animated) {
    OVBaseVC::viewDidAppear(animated);
    // The stack lays the page out under the bar after it has loaded.
    if (WebView_) WebView_->setFrame(view()->bounds());
}

void OVShowHTMLVC::loadurl(const std::string& address) {
    Size screen = Application::instance().screenBounds().size();
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorView::Style::Large);
    spinner->startAnimating();
    // Centred across, with its middle 30 points above the screen's: on 400 x 800 the box starts at
    // 150, 320 and its centre is at y 370.
    spinner->setFrame({screen.width / 2 - 50, screen.height / 2 - 80, 100, 100});
    spinner->setTag(kSpinnerTag);
    spinner->setColor({1, 0, 0, 1});
    view()->addSubview(spinner);
    WebViewBackend::Request request;
    request.url = address;
    if (WebView_) WebView_->load(request);
}

void OVShowHTMLVC::stopSpinner() {
    if (!isViewLoaded()) return;
    // The cast gives null when no view has the tag or it belongs to another kind of view, and
    // nothing happens.
    if (auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(view()->viewWithTag(kSpinnerTag)))
        spinner->stopAnimating();
}

} // namespace sdk::gamebox
