/*
 * Carries script-side web view calls down to the platform wrapper and page events back up. WebView
 * passes each operation to WebViewImpl, which adapts the arguments where needed (bytes, file
 * names, pixels) and calls the wrapper if there is one. In the other direction, lambdas installed
 * on the wrapper fetch the owner's current callback at each event and call it with the owner as
 * sender. Those lambdas hold raw pointers, so the destruction order matters: the wrapper's
 * callbacks are cleared before the WebView's own members go.
 */
#include "engine/widgets/WebView.h"

#include "engine/files/FileUtils.h"
#include "engine/widgets/UIWebViewWrapper.h"
#include "platform/ui/Application.h"

#include <new>

namespace engine {

WebView* WebView::create() {
    auto* view = new (std::nothrow) WebView();
    // A caller that keeps the view beyond the current release pool must retain it.
    if (view) view->autorelease();
    return view;
}

// The half receives this pointer during construction, which works because its constructor only
// stores it and reads the callbacks later. _impl is also declared after the callback members, so
// they already exist by then.
WebView::WebView() : _impl(new WebViewImpl(this)) {}

WebView::~WebView() {
    // Deleted in the body, before the callback members are destroyed, because the wrapper's
    // lambdas read those members through the owner.
    delete _impl;
    _impl = nullptr;
}

// _impl is set by the constructor and cleared only in the destructor, so the forwards here need no
// null check. Whether a wrapper exists is checked one level down.
void WebView::setJavascriptInterfaceScheme(const std::string& scheme) { _impl->setJavascriptInterfaceScheme(scheme); }
void WebView::loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                       const std::string& baseURL) {
    _impl->loadData(data, MIMEType, encoding, baseURL);
}
void WebView::loadHTMLString(const std::string& string, const std::string& baseURL) {
    _impl->loadHTMLString(string, baseURL);
}
void WebView::loadURL(const std::string& url) { _impl->loadURL(url); }
void WebView::loadFile(const std::string& fileName) { _impl->loadFile(fileName); }
void WebView::stopLoading() { _impl->stopLoading(); }
void WebView::reload() { _impl->reload(); }
bool WebView::canGoBack() { return _impl->canGoBack(); }
bool WebView::canGoForward() { return _impl->canGoForward(); }
void WebView::goBack() { _impl->goBack(); }
void WebView::goForward() { _impl->goForward(); }
void WebView::evaluateJS(const std::string& js) { _impl->evaluateJS(js); }
void WebView::setScalesPageToFit(bool scalesPageToFit) { _impl->setScalesPageToFit(scalesPageToFit); }
void WebView::setBounces(bool bounces) { _impl->setBounces(bounces); }
void WebView::setVisible(bool visible) { _impl->setVisible(visible); }
void WebView::setFrame(float x, float y, float width, float height) { _impl->setFrame(x, y, width, height); }

WebViewImpl::WebViewImpl(WebView* owner) : _owner(owner) {
    _wrapper = UIWebViewWrapper::webViewWrapper();
    // With no wrapper the object stays usable: operations do nothing, and canGoBack and
    // canGoForward answer false.
    if (!_wrapper) return;
    // The wrapper arrives autoreleased; this reference keeps it past the pool's drain and is given
    // back in the destructor.
    _wrapper->retain();
    // The callbacks are read at each event: a replaced one acts at the next.
    _wrapper->shouldStartLoading = [this](std::string url) {
        // The getter returns a copy, so the function being run stays alive even if the handler
        // installs another one. With no callback set the answer is true and the load goes ahead.
        WebView::ShouldStartLoading callback = _owner->getOnShouldStartLoading();
        return callback ? callback(_owner, url) : true;
    };
    _wrapper->didFinishLoading = [this](std::string url) {
        if (auto callback = _owner->getOnDidFinishLoading()) callback(_owner, url);
    };
    _wrapper->didFailLoading = [this](std::string url) {
        if (auto callback = _owner->getOnDidFailLoading()) callback(_owner, url);
    };
    _wrapper->onJsCallback = [this](std::string url) {
        if (auto callback = _owner->getOnJSCallback()) callback(_owner, url);
    };
}

WebViewImpl::~WebViewImpl() {
    if (_wrapper) {
        // Nothing may reach this object through the wrapper any more.
        _wrapper->shouldStartLoading = nullptr;
        _wrapper->didFinishLoading = nullptr;
        _wrapper->didFailLoading = nullptr;
        _wrapper->onJsCallback = nullptr;
        // Others may still hold references, so the wrapper can outlive this object; that is why
        // its callbacks were emptied before this release.
        _wrapper->release();
    }
    _wrapper = nullptr;
}

void WebViewImpl::setJavascriptInterfaceScheme(const std::string& scheme) {
    if (_wrapper) _wrapper->setJavascriptInterfaceScheme(scheme);
}

void WebViewImpl::loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                           const std::string& baseURL) {
    if (!_wrapper) return;
    std::string bytes;
    // Null or empty data leaves the string empty and the load is still passed on. The explicit
    // length keeps zero bytes: the three bytes 'a', 0, 'b' arrive as three.
    if (data.getBytes() && data.getSize() > 0)
        bytes.assign(reinterpret_cast<const char*>(data.getBytes()), size_t(data.getSize()));
    _wrapper->loadData(bytes, MIMEType, encoding, baseURL);
}

void WebViewImpl::loadHTMLString(const std::string& string, const std::string& baseURL) {
    if (_wrapper) _wrapper->loadHTMLString(string, baseURL);
}
void WebViewImpl::loadURL(const std::string& url) {
    if (_wrapper) _wrapper->loadUrl(url);
}
void WebViewImpl::loadFile(const std::string& fileName) {
    if (!_wrapper) return;
    FileUtils* files = FileUtils::getInstance();
    // Without a FileUtils instance the wrapper is still called, with an empty path.
    _wrapper->loadFile(files ? files->fullPathForFilename(fileName) : std::string());
}
void WebViewImpl::stopLoading() {
    if (_wrapper) _wrapper->stopLoading();
}
void WebViewImpl::reload() {
    if (_wrapper) _wrapper->reload();
}
bool WebViewImpl::canGoBack() { return _wrapper && _wrapper->canGoBack(); }
bool WebViewImpl::canGoForward() { return _wrapper && _wrapper->canGoForward(); }
void WebViewImpl::goBack() {
    if (_wrapper) _wrapper->goBack();
}
void WebViewImpl::goForward() {
    if (_wrapper) _wrapper->goForward();
}
void WebViewImpl::evaluateJS(const std::string& js) {
    if (_wrapper) _wrapper->evaluateJS(js);
}
void WebViewImpl::setScalesPageToFit(bool scalesPageToFit) {
    if (_wrapper) _wrapper->setScalesPageToFit(scalesPageToFit);
}
void WebViewImpl::setBounces(bool bounces) {
    if (_wrapper) _wrapper->setBounces(bounces);
}
void WebViewImpl::setVisible(bool visible) {
    if (_wrapper) _wrapper->setVisible(visible);
}

void WebViewImpl::setFrame(float x, float y, float width, float height) {
    if (!_wrapper) return;
    double scale = platform::ui::Application::instance().screenScale();
    // A zero, negative or NaN scale counts as 1, which keeps the division below defined.
    if (!(scale > 0)) scale = 1;
    // The division is done in double and narrowed once at the end. Fractions survive, unlike in
    // VideoPlayer::setFrame: 101 pixels at scale 2 become 50.5 points.
    _wrapper->setFrame(float(double(x) / scale), float(double(y) / scale), float(double(width) / scale),
                       float(double(height) / scale));
}

} // namespace engine
