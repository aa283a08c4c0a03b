#pragma once
// A web page over the game screen: the native object behind the script
// class "WebView". It keeps the four callbacks and forwards every operation
// to its platform half, WebViewImpl, which owns the wrapper (and through it
// the page view) and calls the callbacks with the WebView as the sender.
// Frames are in pixels of the GL view (from its top-left corner, y down);
// WebViewImpl divides them by the screen's scale.
//
// Threads: main thread only.

#include "engine/foundation/Data.h"
#include "engine/foundation/Ref.h"

#include <functional>
#include <string>

namespace engine {

class UIWebViewWrapper;
class WebViewImpl;

class WebView : public Ref {
public:
    using ShouldStartLoading = std::function<bool(WebView* sender, const std::string& url)>;
    using UrlCallback = std::function<void(WebView* sender, const std::string& url)>;

    // Autoreleased; null when it cannot be allocated.
    static WebView* create();
    WebView();
    ~WebView() override;

    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& string, const std::string& baseURL);
    void loadURL(const std::string& url);
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    bool canGoBack();
    bool canGoForward();
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scalesPageToFit);
    void setBounces(bool bounces);
    virtual void setVisible(bool visible);
    virtual void setFrame(float x, float y, float width, float height);

    void setOnShouldStartLoading(const ShouldStartLoading& callback) { _onShouldStartLoading = callback; }
    void setOnDidFinishLoading(const UrlCallback& callback) { _onDidFinishLoading = callback; }
    void setOnDidFailLoading(const UrlCallback& callback) { _onDidFailLoading = callback; }
    void setOnJSCallback(const UrlCallback& callback) { _onJSCallback = callback; }
    ShouldStartLoading getOnShouldStartLoading() const { return _onShouldStartLoading; }
    UrlCallback getOnDidFinishLoading() const { return _onDidFinishLoading; }
    UrlCallback getOnDidFailLoading() const { return _onDidFailLoading; }
    UrlCallback getOnJSCallback() const { return _onJSCallback; }

    // The platform half (tests).
    WebViewImpl* impl() const { return _impl; }

private:
    // Destroyed in reverse order: the interface-scheme callback first.
    ShouldStartLoading _onShouldStartLoading;
    UrlCallback _onDidFinishLoading;
    UrlCallback _onDidFailLoading;
    UrlCallback _onJSCallback;
    WebViewImpl* _impl = nullptr;
};

class WebViewImpl {
public:
    explicit WebViewImpl(WebView* owner);
    virtual ~WebViewImpl();
    WebViewImpl(const WebViewImpl&) = delete;
    WebViewImpl& operator=(const WebViewImpl&) = delete;

    void setJavascriptInterfaceScheme(const std::string& scheme);
    // Copies the bytes (64-bit size) for the wrapper.
    void loadData(const Data& data, const std::string& MIMEType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& string, const std::string& baseURL);
    void loadURL(const std::string& url);
    // The full path of the name (empty when no search path holds it).
    void loadFile(const std::string& fileName);
    void stopLoading();
    void reload();
    bool canGoBack();
    bool canGoForward();
    void goBack();
    void goForward();
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scalesPageToFit);
    void setBounces(bool bounces);
    virtual void setVisible(bool visible);
    // Pixels of the GL view to points: each value divided by the scale.
    virtual void setFrame(float x, float y, float width, float height);

    UIWebViewWrapper* wrapper() const { return _wrapper; }

private:
    UIWebViewWrapper* _wrapper = nullptr; // one reference
    WebView* _owner;
};

} // namespace engine
