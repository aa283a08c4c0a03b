/*
 * Shows the help desk's chat in a web view under a title bar and opens the feedback form as a page
 * above it. viewDidLoad connects the web view's callbacks and then loads the chat address; from
 * then on shouldStart sees each navigation, acts on copy and QQ addresses, and lets
 * pageMayNavigate decide whether it goes on. The progress line, QQ rule and cache keys come from
 * OVSuWebVC, so a change there also changes this page.
 */
#include "sdk/gamebox/menu/OVSuServiceVC.h"

#include "platform/device/Clipboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/ui/OVPageLoad.h"
#include "sdk/gamebox/ui/OVWebProgressLayer.h"
#include "sdk/gamebox/ui/REZMessage.h"
#include "sdk/net/Endpoints.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {

const bool registered = (Storyboard::registerController(OVSuWebVC::kBoard, OVSuServiceVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuServiceVC>(); }),
                         true);

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Taken from OVSuWebVC because its startProgress places the progress line at that height; a
// different value here would part the line from the bar.
constexpr double kBar = OVSuWebVC::kBarHeight;

} // namespace

OVSuServiceVC::OVSuServiceVC() { (void)registered; }

OVSuServiceVC::~OVSuServiceVC() {
    // Null when the view was never loaded. Otherwise the empty delegate goes in first, so that the
    // steps after it cannot reach the old callbacks.
    if (!webView_) return;
    webView_->setDelegate({});
    webView_->clearCache();
    webView_->removeFromSuperview();
}

std::string OVSuServiceVC::chatAddress() {
    const auto& endpoints = sdk::net::Endpoints::current();
    std::string host = endpoints.helpHost;
    // A host ending in "//" loses both slashes below, so the path appended to it starts with
    // exactly one.
    if (host.empty()) return {};
    while (!host.empty() && host.back() == '/') host.pop_back();
    // The two values are used as a pair: with only one account configured, both test values apply,
    // never a mix. Entries after the second are ignored.
    bool configured = endpoints.helpAccounts.size() >= 2;
    std::string sysNum = configured ? endpoints.helpAccounts[0] : kTestSysNum;
    std::string sourceId = configured ? endpoints.helpAccounts[1] : kTestSourceId;
    return host + "/robot/h5chat.html?sysNum=" + sysNum + "&receiveId=&sourceId=" + sourceId;
}

std::string OVSuServiceVC::feedbackAddress() {
    std::string base = apiBase();
    // Without a base the result is empty, not a bare path; goToFeedBackVC passes it on unchanged.
    if (base.empty()) return {};
    return base + api::kFeedback + NSStringURLEncode::getWebViewURLArgument();
}

std::string OVSuServiceVC::copyText(const std::string& address) {
    // "x?a?b" gives "b", and an address ending in "?" gives an empty string.
    size_t mark = address.rfind('?');
    return mark == std::string::npos ? address : address.substr(mark + 1);
}

void OVSuServiceVC::loadView() {
    auto root = View::create({0, 0, 300, 600});
    root->setBackgroundColor(Color::white());
    root->setName(kIdentifier);
    backBtn_ = subpage::barButton({0, 0, 60, kBar}, "返回", "OVSuServiceVC.back");
    auto title = subpage::barTitle({60, 0, 180, kBar}, "OVSuServiceVC.title");
    title->setText("客服");
    feedback_ = subpage::barButton({240, 0, 60, kBar}, "反馈", "OVSuServiceVC.feedback");
    feedback_->setTitleColor(Color{0.95, 0.45, 0.1, 1});
    // The controller holds these buttons, so a strong pointer in their handlers would form a cycle
    // and keep the page alive for good. Once the page is gone the lock gives null and a tap does
    // nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    backBtn_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVSuServiceVC>(weak.lock())) self->goBack();
    });
    feedback_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVSuServiceVC>(weak.lock())) self->goToFeedBackVC();
    });
    root->addSubview(backBtn_);
    root->addSubview(title);
    root->addSubview(feedback_);
    setView(root);
}

void OVSuServiceVC::viewDidLoad() {
    ViewController::viewDidLoad();
    backBtn_->setHidden(true);
    webView_ = WebViewBackend::make();
    Rect bounds = view()->bounds();
    webView_->addToSuperview(view());
    // The web view takes what the bar leaves: 556 points of a view 600 high.
    webView_->setFrame({0, kBar, bounds.width, bounds.height - kBar});
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVSuServiceVC>(weak.lock()); };
    WebViewBackend::Delegate delegate;
    delegate.shouldStartAction = [self](const WebViewBackend::NavigationAction& action) {
        auto page = self();
        return page ? page->shouldStart(action) : true;
    };
    delegate.didStart = [self](const std::string&) {
        // The new line is stored because the next start needs it to finish one that is still
        // running.
        if (auto page = self()) page->progressLayer_ = OVSuWebVC::startProgress(page->view(), page->progressLayer_);
    };
    delegate.didFinish = [self](const std::string&) {
        auto page = self();
        if (!page) return;
        // A load may end with no line started, hence the check. The cache keys are written only
        // here, not after a failure.
        if (page->progressLayer_) page->progressLayer_->finishedLoad();
        OVSuWebVC::writeCacheKeys();
    };
    delegate.didFail = [self](const std::string&) {
        auto page = self();
        if (page && page->progressLayer_) page->progressLayer_->finishedLoad();
    };
    // Set before the load below, so that the chat page's own start already reaches these
    // callbacks.
    webView_->setDelegate(std::move(delegate));
    webView_->setBounces(false);
    loadUrlWithStr(chatAddress());
}

void OVSuServiceVC::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (webView_) {
        // Measured again, as the view may have been resized since viewDidLoad.
        Rect bounds = view()->bounds();
        webView_->setFrame({0, kBar, bounds.width, bounds.height - kBar});
    }
}

void OVSuServiceVC::loadUrlWithStr(const std::string& address) {
    // Before viewDidLoad there is no web view; the address is then dropped, not kept for later.
    if (!webView_) return;
    WebViewBackend::Request request;
    request.url = address;
    loadPageRequest(*webView_, request, "OVSuServiceVC");
}

bool OVSuServiceVC::shouldStart(const WebViewBackend::NavigationAction& action) {
    const std::string& s = action.url;
    if (contains(s, "orvcopy://")) {
        // Only a navigation the player started may write the pasteboard.
        if (action.userGesture) {
            REZMessage::showMessage(std::string("复制成功"), view());
            platform::Clipboard::setText(copyText(s));
        }
    } else {
        // Reached only without the copy marker, so an address carrying both markers is copied and
        // never opened. The result is ignored because pageMayNavigate decides in either case.
        OVSuWebVC::handQQ(action);
    }
    return pageMayNavigate(action, "OVSuServiceVC");
}

void OVSuServiceVC::goToFeedBackVC() { loadWebVcWithUrl(feedbackAddress(), "问题反馈"); }

std::shared_ptr<OVSuWebVC> OVSuServiceVC::loadWebVcWithUrl(const std::string& url, const std::string& name) {
    return subpage::loadWebVcWithUrl(*this, url, name);
}

void OVSuServiceVC::goBack() {
    // With no history nothing happens, unlike OVSuWebVC::goBack, which then closes its page.
    if (!webView_ || !webView_->canGoBack()) return;
    webView_->goBack();
    backBtn_->setHidden(true);
}

} // namespace sdk::gamebox
