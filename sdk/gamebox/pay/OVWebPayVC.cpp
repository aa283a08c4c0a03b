/*
 * Loads a pay address in a web view under a spinner and sends the ways of leaving the page to one
 * callback. viewDidLoad creates the web view, sets its delegate and then calls loadUrl, which
 * builds the request from the address and flag held at that moment; a later change to either needs
 * another loadUrl. The back button and the return to the foreground both end in cancelBtnClick.
 */
#include "sdk/gamebox/pay/OVWebPayVC.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/ui/Application.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/ui/OVPageLoad.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {

// The characters a URL may hold as they are: the unreserved and the
// reserved ones. '%' is not among them, so it is escaped too.
bool urlAllowed(unsigned char c) {
    // Bytes of 128 and above fail this test and the next, so each byte of a multi-byte UTF-8
    // character is escaped separately.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    static const std::string kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    return kAllowed.find(char(c)) != std::string::npos;
}

} // namespace

std::shared_ptr<OVWebPayVC> OVWebPayVC::create(std::string url) {
    auto page = std::make_shared<OVWebPayVC>();
    page->url_ = std::move(url);
    return page;
}

OVWebPayVC::~OVWebPayVC() {
    // The token is still 0 when the view was never loaded, and then there is nothing to remove.
    if (activeObserver_) platform::NotificationCenter::defaultCenter().removeObserver(activeObserver_);
    engine::log("web销毁了");
}

std::string OVWebPayVC::escapedAddress(const std::string& url) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    // The bytes are read as unsigned: a negative char would make c >> 4 a negative index into
    // kHex.
    for (unsigned char c : url) {
        if (urlAllowed(c)) {
            out += char(c);
        } else {
            // '%' is 0x25, so its halves 2 and 5 give "%25", and an address holding "%20" comes
            // out with "%2520".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

WebViewBackend::Request OVWebPayVC::request() const {
    WebViewBackend::Request request;
    if (isGFWXH5_) {
        request.url = escapedAddress(url_);
        request.method = "GET";
        request.timeoutSeconds = 60;
        request.headers.push_back("Referer: " + webPayReferrer());
    } else {
        request.url = url_;
    }
    return request;
}

void OVWebPayVC::viewDidLoad() {
    OVBaseVC::viewDidLoad();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The handlers lock a weak pointer for each call. A strong one in the delegate would form a
    // cycle, since the page owns the web view.
    auto self = [weak] { return std::static_pointer_cast<OVWebPayVC>(weak.lock()); };
    activeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationDidBecomeActiveNotification, [self](const platform::Notification&) {
            if (auto page = self()) page->cancelBtnClick();
        });
    view()->setBackgroundColor({1, 1, 1, 1});
    webView_ = WebViewBackend::make();
    webView_->addToSuperview(view());
    webView_->setFrame(view()->bounds());
    WebViewBackend::Delegate delegate;
    delegate.shouldStartAction = [](const WebViewBackend::NavigationAction& action) {
        return pageMayNavigate(action, "OVWebPayVC");
    };
    delegate.didStart = [](const std::string&) { engine::log("开始加载"); };
    delegate.didFinish = [self](const std::string&) {
        if (auto page = self(); page && page->avi_) page->avi_->stopAnimating();
    };
    // The spinner keeps turning: the page stays until the player leaves it.
    delegate.didFail = [](const std::string&) { engine::log("加载失败"); };
    // The delegate is set before loadUrl so that the first navigation already passes its check.
    webView_->setDelegate(std::move(delegate));
    loadUrl();
}

void OVWebPayVC::loadUrl() {
    if (!avi_) {
        Size screen = Application::instance().screenBounds().size();
        avi_ = ActivityIndicatorView::create(ActivityIndicatorView::Style::Large);
        // The 100 by 100 box is centred across and sits 30 above the middle: a 390 by 844 screen
        // gives x 145 and y 342, so its centre is at 195, 392.
        avi_->setFrame({screen.width / 2 - 50, screen.height / 2 - 80, 100, 100});
        avi_->setColor({1, 0, 0, 1});
    }
    // A call before the view is loaded only prepares the spinner; viewDidLoad calls loadUrl again
    // once the web view exists.
    if (isViewLoaded()) view()->addSubview(avi_);
    avi_->startAnimating();
    if (webView_) loadPageRequest(*webView_, request(), "OVWebPayVC");
}

void OVWebPayVC::cancelBtnClick() {
    if (!webViewCallBack_) return;
    // The callback may pop and release the page: keep it alive for the call.
    auto self = std::static_pointer_cast<OVWebPayVC>(shared_from_this());
    // Calling a copy lets the callback be replaced on the page while it runs.
    WebViewCallBack callBack = webViewCallBack_;
    callBack(self);
}

void OVWebPayVC::popAction() { cancelBtnClick(); }

} // namespace sdk::gamebox
