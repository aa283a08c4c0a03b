#pragma once
// The web pay page: the platform's pay page for the web pay ways, pushed by
// the pay centre on its navigation controller with the page address and a
// page-closed callback. The official WeChat way (isGFWXH5) loads the address
// percent-escaped (every byte outside the URL-allowed characters, '%'
// included: the platform makes its pay addresses for this) with GET, the
// header "Referer: <web host name>://" and a 60 s time-out; the other ways
// load the address as it came. A red spinner turns until a load finishes (a
// failed load leaves it turning; the page stays until the player leaves).
// Only an http or https address loads, and the page's later navigations
// keep to http and https too (OVPageLoad.h).
//
// The page never pops itself: the back button and every did-become-active
// notification while the page exists (the player comes back from the
// payment app) call the page-closed callback with the page, and the
// callback's owner pops it.
//
// Ownership: the navigation controller holds the page; the page owns its
// web view and its notification observer (removed with the page). Threads:
// main thread only.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/WebViewBackend.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <functional>
#include <memory>
#include <string>

namespace sdk::gamebox {

class OVWebPayVC : public OVBaseVC {
public:
    using WebViewCallBack = std::function<void(const std::shared_ptr<OVWebPayVC>& page)>;

    static std::shared_ptr<OVWebPayVC> create(std::string url = {});
    ~OVWebPayVC() override;

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    bool isGFWXH5() const { return isGFWXH5_; }
    void setIsGFWXH5(bool official) { isGFWXH5_ = official; }
    void setWebViewCallBack(WebViewCallBack callBack) { webViewCallBack_ = std::move(callBack); }

    // The request loadUrl makes for the current address and way.
    platform::ui::WebViewBackend::Request request() const;
    // Every byte outside the URL-allowed characters as %XX ('%' included).
    static std::string escapedAddress(const std::string& url);

    // Starts the spinner and loads the request.
    void loadUrl();
    // Calls the page-closed callback with the page, when one is set.
    void cancelBtnClick();
    // The back button: cancelBtnClick (no pop).
    void popAction() override;

    platform::ui::WebViewBackend* webView() const { return webView_.get(); }
    std::shared_ptr<platform::ui::ActivityIndicatorView> avi() const { return avi_; }

    bool shouldAutorotate() const override { return false; }
    int preferredInterfaceOrientationForPresentation() const override { return 1; } // portrait

protected:
    void viewDidLoad() override;

private:
    std::string url_;
    bool isGFWXH5_ = false;
    WebViewCallBack webViewCallBack_;
    std::unique_ptr<platform::ui::WebViewBackend> webView_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> avi_;
    platform::NotificationCenter::ObserverToken activeObserver_ = 0;
};

} // namespace sdk::gamebox
