#pragma once
// The customer-service page, the menu's last tab: the help desk's chat page
// in a web view under a title bar ("客服", a hidden back control, the
// feedback control "反馈"), with the 2-point progress line of the menu web
// page. Registered as "OVSuspendVC" / "OVSuServiceVC"; laid out in code.
//
// Chat address: "<help host>/robot/h5chat.html?sysNum=<n>&receiveId=&sourceId=<s>"
// from GAMEBOX_HELP_HOST and GAMEBOX_HELP_ACCOUNTS ("<sysNum>,<sourceId>";
// test values 800123 and 1 when it does not name two); "" while the host is
// not set, and that load fails at once.
//
// Navigations: an address containing "orvcopy://" copies the text after its
// last "?" (the whole address without one), unchanged, to the pasteboard and
// shows the toast "复制成功" on the page - only when a user's tap or key
// started the navigation, so the page's own scripts, redirects and timers
// cannot overwrite the player's clipboard. Else QQ addresses go to the
// system opener, again only for the player's own tap (OVSuWebVC::handQQ).
// Only an http or https address loads, and only an http or https navigation
// goes on after that handling (OVPageLoad.h): the chat page stays. Feedback
// opens the platform's form "<API base>Servicesdk/feedback<web-page
// argument>" as a menu web page titled "问题反馈" over this page.
//
// Ownership: the controller owns its page view. Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebViewBackend.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

class OVSuWebVC;
class OVWebProgressLayer;

class OVSuServiceVC : public platform::ui::ViewController {
public:
    static constexpr const char* kIdentifier = "OVSuServiceVC";
    static constexpr const char* kTestSysNum = "800123";
    static constexpr const char* kTestSourceId = "1";

    OVSuServiceVC();
    ~OVSuServiceVC() override;

    static std::string chatAddress();
    static std::string feedbackAddress();
    // The copy rule: the text after the last "?", or the whole address.
    static std::string copyText(const std::string& address);

    void loadUrlWithStr(const std::string& address);
    void goToFeedBackVC();
    void goBack();
    std::shared_ptr<OVSuWebVC> loadWebVcWithUrl(const std::string& url, const std::string& name);

    platform::ui::WebViewBackend* webView() const { return webView_.get(); }
    std::shared_ptr<platform::ui::Button> backBtn() const { return backBtn_; }
    std::shared_ptr<platform::ui::Button> feedbackButton() const { return feedback_; }
    std::shared_ptr<OVWebProgressLayer> progressLayer() const { return progressLayer_; }

    void viewDidAppear(bool animated) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    bool shouldStart(const platform::ui::WebViewBackend::NavigationAction& action);

    std::unique_ptr<platform::ui::WebViewBackend> webView_;
    std::shared_ptr<platform::ui::Button> backBtn_, feedback_;
    std::shared_ptr<OVWebProgressLayer> progressLayer_;
};

} // namespace sdk::gamebox
