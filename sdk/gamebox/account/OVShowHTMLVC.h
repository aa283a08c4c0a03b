#pragma once
// The user agreement page: the platform's page at the API base followed by
// "Agreement/xieyi" in a web view under a shown bar titled "用户协议", with a
// red spinner (tag 101) that the end or the failure of any load stops. Every
// navigation is let through. While the web host is not set the address is
// empty and the load fails at once (the spinner stops).
//
// Ownership: the controller owns its page view. Threads: main thread only.

#include "platform/ui/WebViewBackend.h"
#include "sdk/gamebox/ui/OVBaseVC.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

class OVShowHTMLVC : public OVBaseVC {
public:
    static constexpr int kSpinnerTag = 101;

    static std::shared_ptr<OVShowHTMLVC> create() { return std::make_shared<OVShowHTMLVC>(); }
    // "<API base>Agreement/xieyi", or "" while the web host is not set.
    static std::string agreementAddress();

    platform::ui::WebViewBackend* WebView() const { return WebView_.get(); }
    // Shows a spinner and loads the address.
    void loadurl(const std::string& address);

    void viewDidAppear(bool animated) override;

protected:
    void viewDidLoad() override;

private:
    void stopSpinner();

    std::unique_ptr<platform::ui::WebViewBackend> WebView_;
};

} // namespace sdk::gamebox
