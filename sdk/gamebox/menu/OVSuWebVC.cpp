/*
 * Shows one web address as a sub-page of the menu, with back and close controls. The opener must
 * set the address, name and remove block first: viewDidLoad loads the stored address once, and a
 * later setUrl only stores the new one. Web view callbacks then drive the progress line and the
 * title, and leaving the page goes through the opener's remove block. The static helpers keep no
 * state of their own, which lets the customer-service page use them too.
 */
#include "sdk/gamebox/menu/OVSuWebVC.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/SystemURL.h"
#include "sdk/gamebox/ui/OVPageLoad.h"
#include "sdk/gamebox/ui/OVWebProgressLayer.h"

namespace sdk::gamebox {

using namespace platform::ui;

namespace {

const bool registered = (Storyboard::registerController(OVSuWebVC::kBoard, OVSuWebVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuWebVC>(); }),
                         true);

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

OVSuWebVC::OVSuWebVC() { (void)registered; }

OVSuWebVC::~OVSuWebVC() {
    // A page whose view was never loaded has nothing to undo. Otherwise callbacks are cut off
    // before the web view is emptied and taken out.
    if (!webView_) return;
    webView_->setDelegate({});
    webView_->clearCache();
    webView_->removeFromSuperview();
}

void OVSuWebVC::loadView() {
    auto root = View::create({0, 0, 300, 600});
    root->setBackgroundColor(Color::white());
    root->setName(kIdentifier);
    // The bar's parts fill the 300-point width: back 60, title 180, close 60.
    back_ = subpage::barButton({0, 0, 60, kBarHeight}, "返回", "OVSuWebVC.back");
    close_ = subpage::barButton({240, 0, 60, kBarHeight}, "关闭", "OVSuWebVC.close");
    titleL_ = subpage::barTitle({60, 0, 180, kBarHeight}, "OVSuWebVC.title");
    // Weak, since the page owns the buttons and their handlers must not own the page in return.
    std::weak_ptr<ViewController> weak = weak_from_this();
    back_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVSuWebVC>(weak.lock())) self->goBack();
    });
    close_->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVSuWebVC>(weak.lock())) self->removeClick();
    });
    root->addSubview(back_);
    root->addSubview(titleL_);
    root->addSubview(close_);
    setView(root);
}

void OVSuWebVC::viewDidLoad() {
    ViewController::viewDidLoad();
    webView_ = WebViewBackend::make();
    Rect bounds = view()->bounds();
    webView_->addToSuperview(view());
    webView_->setFrame({0, kBarHeight, bounds.width, bounds.height - kBarHeight});
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<OVSuWebVC>(weak.lock()); };
    WebViewBackend::Delegate delegate;
    // Needs no controller, as both calls work on the action alone. The side effects come first, so
    // the notification is posted even if the navigation is then refused.
    delegate.shouldStartAction = [](const WebViewBackend::NavigationAction& action) {
        handQQOrVerified(action);
        return pageMayNavigate(action, "OVSuWebVC");
    };
    delegate.didStart = [self](const std::string&) {
        if (auto page = self()) page->didStart();
    };
    delegate.didFinish = [self](const std::string&) {
        if (auto page = self()) page->didFinish();
    };
    delegate.didFail = [self](const std::string&) {
        if (auto page = self()) page->didFail();
    };
    webView_->setDelegate(std::move(delegate));
    webView_->setBounces(false);
    WebViewBackend::Request request;
    request.url = url_;
    // Comes last, when the delegate is in place to see this first navigation.
    loadPageRequest(*webView_, request, "OVSuWebVC");
}

void OVSuWebVC::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Laid out once the opener has sized the view to the content area.
    if (webView_) {
        Rect bounds = view()->bounds();
        webView_->setFrame({0, kBarHeight, bounds.width, bounds.height - kBarHeight});
    }
    // Runs after the frame is set, so the page slides in at its final size.
    subpage::slideIn(*this);
}

bool OVSuWebVC::handQQ(const WebViewBackend::NavigationAction& action) {
    if (!contains(action.url, "mqq://") && !contains(action.url, "mqqapi://")) return false;
    // The system opener may start the player's browser: only for the player's own tap.
    if (action.userGesture)
        SystemURL::openURL(action.url);
    else
        engine::log("menu page: a QQ address the player did not start is not opened (%s)",
                    engine::urlForLog(action.url).c_str());
    // True means "this was a QQ address", not "it was opened", so callers treat an address that
    // was only logged as handled.
    return true;
}

void OVSuWebVC::handQQOrVerified(const WebViewBackend::NavigationAction& action) {
    // The QQ test comes first: an address with both a QQ marker and "identifySuccess" posts
    // nothing.
    if (!handQQ(action) && contains(action.url, "identifySuccess"))
        platform::NotificationCenter::defaultCenter().postNotification(kVerifiedNotification);
}

void OVSuWebVC::writeCacheKeys() {
    // These are the standard user defaults, not settings of one web view, and repeated writes
    // leave the same values.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(platform::Value(0), "WebKitCacheModelPreferenceKey");
    defaults.setObject(platform::Value(false), "WebKitDiskImageCacheEnabled");
    defaults.setObject(platform::Value(false), "WebKitOfflineWebApplicationCacheEnabled");
}

std::shared_ptr<OVWebProgressLayer> OVSuWebVC::startProgress(const std::shared_ptr<View>& view,
                                                             const std::shared_ptr<OVWebProgressLayer>& current) {
    // Only a line still on screen and not fully drawn is finished here. At 0.6 it is completed
    // before the new one starts; at 1 it is left alone.
    if (current && current->superview() && current->strokeEnd() < 1) current->finishedLoad();
    auto layer = OVWebProgressLayer::layerWithFrame({0, kBarHeight, 300, 2});
    view->addSubview(layer);
    layer->startLoad();
    return layer;
}

void OVSuWebVC::didStart() { progressLayer_ = startProgress(view(), progressLayer_); }

void OVSuWebVC::didFinish() {
    // Null if no start was reported before this finish.
    if (progressLayer_) progressLayer_->finishedLoad();
    // Counts retries after the first read: 20 allows 21 reads in all, spread over 2 seconds.
    showTitle(kTitleTries);
    writeCacheKeys();
}

void OVSuWebVC::showTitle(int tries) {
    // A given name settles the title at once, and no retry is scheduled.
    if (!name_.empty()) {
        titleL_->setText(name_);
        return;
    }
    // The web view exists here: this runs from its own callback or from a retry that has locked
    // the page, and it is released only with the page.
    std::string title = webView_->title();
    // Set even when empty, which clears the title of the page shown before.
    titleL_->setText(title);
    // WebKit may hand the document's title over just after the load's end.
    if (!title.empty() || tries <= 0) return;
    // A waiting retry must not keep a closed page alive; if the page is gone, the chain of retries
    // ends.
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::after(kTitleRetrySeconds, [weak, tries] {
        if (auto self = std::static_pointer_cast<OVSuWebVC>(weak.lock())) self->showTitle(tries - 1);
    });
}

void OVSuWebVC::didFail() {
    // Only the line is completed; the title stays as it was and no retry starts.
    if (progressLayer_) progressLayer_->finishedLoad();
}

void OVSuWebVC::goBack() {
    // Without a web view or any history, back does the same as close.
    if (webView_ && webView_->canGoBack())
        webView_->goBack();
    else
        removeClick();
}

void OVSuWebVC::removeClick() {
    // The block receives an owning pointer, so the page outlives the call even if the block drops
    // the opener's last reference. Without a block, close does nothing.
    if (removeBlock_) removeBlock_(shared_from_this());
}

} // namespace sdk::gamebox
