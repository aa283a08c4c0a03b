/*
 * Puts a web view over the game and links it to the engine's callbacks. The backend is made by the
 * first call that goes through setupWebView, such as setting a frame or loading a URL; calls that
 * only test backend_ do nothing before that. Each load the backend asks about passes through
 * shouldStartLoad, which diverts URLs with the script scheme to onJsCallback, and its end comes
 * back through didFinishLoad or didFailLoad. Base URLs for data and HTML are resolved against the
 * bundle's resource folder.
 */
#include "engine/widgets/UIWebViewWrapper.h"

#include "engine/files/FileUtils.h"
#include "engine/files/FileUtilsLinux.h"
#include "platform/net/UrlPolicy.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/WebViewBackend.h"
#include "platform/ui/Window.h"

#include <new>

namespace engine {

namespace {

using platform::ui::View;

// Returns the first match in depth-first order, or null, in which case setupWebView leaves the web
// view unattached.
std::shared_ptr<View> findGameView(const std::shared_ptr<View>& view) {
    if (view->hostsGameFrame()) return view;
    for (auto& sub : view->subviews())
        if (auto found = findGameView(sub)) return found;
    return nullptr;
}

// The GL view: the view hosting the game frame in the delegate's window.
std::shared_ptr<View> glView() {
    auto window = platform::ui::Application::instance().delegateWindow();
    return window ? findGameView(window) : nullptr;
}

// The URL's scheme as NSURL gives it: the text before the first ':' when
// that is a scheme; else none.
std::optional<std::string> schemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
    }
    return url.substr(0, colon);
}

} // namespace

// The wrapper is handed out autoreleased, so a caller that keeps it must retain it. The result is
// null when the allocation fails.
UIWebViewWrapper* UIWebViewWrapper::webViewWrapper() {
    auto* wrapper = new (std::nothrow) UIWebViewWrapper();
    if (wrapper) wrapper->autorelease();
    return wrapper;
}

UIWebViewWrapper::~UIWebViewWrapper() {
    if (!backend_) return;
    // The delegate's functions capture this, so they are cleared before anything else is taken
    // down.
    backend_->setDelegate({});
    backend_->removeFromSuperview();
    backend_.reset();
}

// Can be called any number of times: the backend and its delegate are set up once, and later calls
// reuse them.
void UIWebViewWrapper::setupWebView() {
    if (!backend_) {
        backend_ = platform::ui::WebViewBackend::make();
        backend_->setDelegate({
            [this](const std::string& url) { return shouldStartLoad(url); },
            [this](const std::string& url) { didFinishLoad(url); },
            [this](const std::string& url) { didFailLoad(url); },
        });
    }
    backend_->setAllowsInlineMediaPlayback(true);
    // Tested on every call, not just at creation: if there was no GL view at first, a later call
    // attaches the web view once there is one.
    if (!backend_->hasSuperview()) {
        if (auto parent = glView()) backend_->addToSuperview(parent);
    }
}

// Not remembered: without a backend the call has no effect on one made later.
void UIWebViewWrapper::setVisible(bool visible) {
    if (backend_) backend_->setHidden(!visible);
}

void UIWebViewWrapper::setBounces(bool bounces) {
    if (backend_) backend_->setBounces(bounces);
}

void UIWebViewWrapper::setFrame(float x, float y, float width, float height) {
    setupWebView();
    platform::ui::Rect frame{double(x), double(y), double(width), double(height)};
    // An unchanged frame is not passed on to the backend.
    if (backend_->frame() == frame) return;
    backend_->setFrame(frame);
}

void UIWebViewWrapper::setJavascriptInterfaceScheme(const std::string& scheme) { jsScheme_ = scheme; }

// Gives the folder that relative links in the content start from. With the resource path
// "/app/res", an empty base gives "/app/res/", "web pages" gives "/app/res/web%20pages/", and the
// absolute "/data/x" gives "/data/x/".
std::string UIWebViewWrapper::resolveBaseUrl(const std::string& baseURL, const std::string& resourcePath) {
    std::string path = !baseURL.empty() && baseURL[0] == '/' ? baseURL : resourcePath + "/" + baseURL;
    std::string out;
    out.reserve(path.size() + 8);
    for (char c : path) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    // The slash at the end matters: without it, resolving a relative link would replace the last
    // folder name instead of going into it.
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

// Slashes at the end are cut because resolveBaseUrl adds its own; a root of just "/" stays as it
// is. The result is empty when there is no file utility object.
std::string UIWebViewWrapper::bundleResourcePath() {
    std::string root;
    FileUtils* files = FileUtils::getInstance();
    if (auto* linux = dynamic_cast<FileUtilsLinux*>(files))
        root = linux->getBundleRoot();
    else if (files)
        root = files->getDefaultResourceRootPath();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string UIWebViewWrapper::baseUri(const std::string& baseURL) const {
    return platform::ui::WebViewBackend::fileUriFromPath(resolveBaseUrl(baseURL, bundleResourcePath()));
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& mimeType,
                                const std::string& encodingName, const std::string& baseURL) {
    // Unlike loadHTMLString, this does not make the backend; an earlier call must have done so.
    if (!backend_) return;
    backend_->loadData(data, mimeType, encodingName, baseUri(baseURL));
}

void UIWebViewWrapper::loadHTMLString(const std::string& string, const std::string& baseURL) {
    setupWebView();
    backend_->loadHTML(string, baseUri(baseURL));
}

void UIWebViewWrapper::loadUrl(const std::string& given) {
    setupWebView();
    // Parsed and judged here, before WebKit sees it: a URL that does not
    // parse, a relative one (a web view has no page of its own to resolve
    // it against) or a placeholder host fails without a lookup; WebKit
    // loads the serialization, the address judged.
    std::optional<platform::net::Url> url = platform::ui::WebViewBackend::gate(given, "load of");
    if (!url) {
        // The failure carries the text as the caller gave it, since there is no parsed address to
        // report.
        backend_->failLoad(given);
        return;
    }
    backend_->loadRequest(url->href());
}

void UIWebViewWrapper::loadFile(const std::string& path) {
    setupWebView();
    // No file (the empty path of a name no search path holds) would show the
    // filesystem's root: refuse it.
    std::string uri = platform::ui::WebViewBackend::fileUriFromPath(path, false);
    if (uri.empty()) {
        backend_->failLoad(path);
        return;
    }
    backend_->loadRequest(uri);
}

void UIWebViewWrapper::stopLoading() {
    if (backend_) backend_->stopLoading();
}
void UIWebViewWrapper::reload() {
    if (backend_) backend_->reload();
}
void UIWebViewWrapper::goBack() {
    if (backend_) backend_->goBack();
}
void UIWebViewWrapper::goForward() {
    if (backend_) backend_->goForward();
}
bool UIWebViewWrapper::canGoBack() const { return backend_ && backend_->canGoBack(); }
bool UIWebViewWrapper::canGoForward() const { return backend_ && backend_->canGoForward(); }

void UIWebViewWrapper::evaluateJS(const std::string& js) {
    setupWebView();
    backend_->evaluateJS(js);
}

void UIWebViewWrapper::setScalesPageToFit(bool scales) {
    setupWebView();
    backend_->setScalesPageToFit(scales);
}

// Answers whether the backend may go on with a load. The script scheme is tested first, so such a
// URL never reaches shouldStartLoading. Without that callback, or with an empty URL, the load is
// allowed.
bool UIWebViewWrapper::shouldStartLoad(const std::string& url) {
    if (jsScheme_ && schemeOf(url) == *jsScheme_) {
        if (onJsCallback) onJsCallback(url);
        return false;
    }
    if (shouldStartLoading && !url.empty()) return shouldStartLoading(url);
    return true;
}

void UIWebViewWrapper::didFinishLoad(const std::string& url) {
    // A finish without a URL is not reported, whereas didFailLoad passes on an empty URL too.
    if (!didFinishLoading || url.empty()) return;
    didFinishLoading(url);
}

void UIWebViewWrapper::didFailLoad(const std::string& url) {
    if (didFailLoading) didFailLoading(url);
}

} // namespace engine
