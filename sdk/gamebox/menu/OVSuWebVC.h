#pragma once
// The menu web page: one page of the platform (user centre, activity,
// message, feedback form) in the menu's content area, opened as a sub-page
// (OVSubPage.h) with a title bar (back, title, close), a 2-point progress
// line under it and the page view below. Registered as "OVSuspendVC" /
// "OVSuWebVC"; laid out in code.
//
// The title is `name` when it is not empty, else the page's "document.title"
// once a load has finished. The page loads only an http or https address
// (OVPageLoad.h). Navigations: an address containing "mqq://" or "mqqapi://"
// goes to the system opener (platform::ui::SystemURL, which opens only http
// and https itself) when the player's tap started it, and is only logged
// when the page's own script did; one containing "identifySuccess" posts
// "OV_RZ_NOTIFI"; then only an http or https navigation goes on
// (pageMayNavigate). Each finished load writes the
// three web cache keys to the user defaults. Back steps through the page's
// history, then calls the remove block; close calls it at once. When the
// page ends it drops its delegate and the web view's cached responses.
//
// Ownership: the controller owns its page view and its progress line (in
// its view). Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebViewBackend.h"
#include "sdk/gamebox/menu/OVSubPage.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

class OVWebProgressLayer;

class OVSuWebVC : public platform::ui::ViewController {
public:
    static constexpr const char* kBoard = "OVSuspendVC";
    static constexpr const char* kIdentifier = "OVSuWebVC";
    static constexpr const char* kVerifiedNotification = "OV_RZ_NOTIFI";
    static constexpr double kBarHeight = 44;

    OVSuWebVC();
    ~OVSuWebVC() override;

    void setUrl(std::string url) { url_ = std::move(url); }
    const std::string& url() const { return url_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& name() const { return name_; }
    void setRemoveBlock(subpage::RemoveBlock block) { removeBlock_ = std::move(block); }

    // Back: one step in the history, else the remove block.
    void goBack();
    // Close: the remove block.
    void removeClick();

    platform::ui::WebViewBackend* webView() const { return webView_.get(); }
    std::shared_ptr<platform::ui::Label> titleL() const { return titleL_; }
    std::shared_ptr<platform::ui::Button> backButton() const { return back_; }
    std::shared_ptr<platform::ui::Button> closeButton() const { return close_; }
    std::shared_ptr<OVWebProgressLayer> progressLayer() const { return progressLayer_; }

    void viewDidAppear(bool animated) override;

    // The QQ rule of the menu's web pages (this one and the customer-service
    // page): false for an address without "mqq://" or "mqqapi://"; else true,
    // and the address goes to the system opener when the player's tap started
    // the navigation (a page's own script is no tap), else it is only logged.
    static bool handQQ(const platform::ui::WebViewBackend::NavigationAction& action);
    // This page's navigation rule: handQQ, else "identifySuccess" posts the
    // verified notification.
    static void handQQOrVerified(const platform::ui::WebViewBackend::NavigationAction& action);
    // The web cache settings every finished load writes to the defaults:
    // "WebKitCacheModelPreferenceKey" 0, "WebKitDiskImageCacheEnabled" and
    // "WebKitOfflineWebApplicationCacheEnabled" false.
    static void writeCacheKeys();
    // A new progress line at (0, 44, 300, 2) on `view`, started; a line that
    // `current` still runs is finished first, so none is left standing.
    static std::shared_ptr<OVWebProgressLayer> startProgress(const std::shared_ptr<platform::ui::View>& view,
                                                             const std::shared_ptr<OVWebProgressLayer>& current);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void didStart();
    void didFinish();
    void didFail();
    // The name, else the page's title; an empty title is read again a few
    // times (every 0.1 s, up to 2 s) since it may follow the load's end.
    void showTitle(int tries);
    static constexpr int kTitleTries = 20;
    static constexpr double kTitleRetrySeconds = 0.1;

    std::string url_, name_;
    subpage::RemoveBlock removeBlock_;
    std::unique_ptr<platform::ui::WebViewBackend> webView_;
    std::shared_ptr<platform::ui::Label> titleL_;
    std::shared_ptr<platform::ui::Button> back_, close_;
    std::shared_ptr<OVWebProgressLayer> progressLayer_;
};

} // namespace sdk::gamebox
