#pragma once
// Stands between the engine's web view and the platform's page view (a
// platform::ui::WebViewBackend): makes the page view on the first operation
// that needs one and puts it on the GL view, passes loads, navigation, page
// script and settings on, and turns the page view's three events into calls
// of four callbacks, each with one URL: a navigation to the interface scheme
// goes to onJsCallback and never happens; any other asks shouldStartLoading.
//
// The interface-scheme URL comes from whatever page is shown (third-party
// pages and redirects included): it is untrusted input.
//
// Reference counted; `webViewWrapper()` gives a new autoreleased one.
// Threads: main thread only.

#include "engine/foundation/Ref.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class WebViewBackend;
}

namespace engine {

class UIWebViewWrapper : public Ref {
public:
    using ShouldStart = std::function<bool(std::string url)>;
    using UrlCallback = std::function<void(std::string url)>;

    static UIWebViewWrapper* webViewWrapper();
    ~UIWebViewWrapper() override;

    ShouldStart shouldStartLoading;
    UrlCallback didFinishLoading;
    UrlCallback didFailLoading;
    UrlCallback onJsCallback;

    void setVisible(bool visible);
    void setBounces(bool bounces);
    void setFrame(float x, float y, float width, float height); // points
    void setJavascriptInterfaceScheme(const std::string& scheme);
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encodingName,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& string, const std::string& baseURL);
    void loadUrl(const std::string& url);
    void loadFile(const std::string& path);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    void evaluateJS(const std::string& js);
    void setScalesPageToFit(bool scales);

    // The base URL of loadData and loadHTMLString: an absolute path as given,
    // else the resource path, "/" and the text; spaces as "%20"; a final "/".
    static std::string resolveBaseUrl(const std::string& baseURL, const std::string& resourcePath);
    // The bundle directory (the application's resource path), no final '/'.
    static std::string bundleResourcePath();

    // The page view's events (also what the back end's delegate calls).
    bool shouldStartLoad(const std::string& url);
    void didFinishLoad(const std::string& url);
    void didFailLoad(const std::string& url);

    // The page view, null until an operation made it (tests).
    platform::ui::WebViewBackend* backend() const { return backend_.get(); }

private:
    UIWebViewWrapper() = default;
    void setupWebView();
    std::string baseUri(const std::string& baseURL) const;

    std::unique_ptr<platform::ui::WebViewBackend> backend_;
    std::optional<std::string> jsScheme_;
};

} // namespace engine
