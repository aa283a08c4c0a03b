#pragma once
// The platform half of a web view: the operations the engine's web view
// wrapper asks of a page view, and the three events it hears back. One
// object is one page view; making it makes the view (the wrapper makes it
// lazily). The back end of this process is chosen by make(): the factory a
// back-end module registered (WebKitGTK, which falls back to the null back
// end without a display), else the null back end, which shows nothing and
// fails every load. Tests install a fake through setFactory.
//
// Events are reported later, from the main loop (a frame's GLib pump or a
// posted task), never inside the call that caused them.
//
// Threads: main thread only.

#include "platform/net/Url.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class View;

class WebViewBackend {
public:
    enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, Other };
    // What starts a navigation: where to, how, and whether a user's tap or
    // key started it (a page's own script does not count).
    struct NavigationAction {
        std::string url;
        NavigationType type = NavigationType::Other;
        bool userGesture = false;
    };
    struct Delegate {
        std::function<bool(const std::string& url)> shouldStart; // before every navigation
        std::function<void(const std::string& url)> didFinish;   // the page's URL
        std::function<void(const std::string& url)> didFail;     // the failing URL
        // The SDK pages' should-start: asked in place of shouldStart when set.
        std::function<bool(const NavigationAction& action)> shouldStartAction;
        std::function<void(const std::string& url)> didStart;    // a load began
    };
    // A load with a method, headers and a time-out.
    struct Request {
        std::string url;
        std::string method = "GET";
        std::vector<std::string> headers; // "Name: value"
        double timeoutSeconds = 60;
    };

    using Factory = std::function<std::unique_ptr<WebViewBackend>()>;
    // A new page view of this process's back end.
    static std::unique_ptr<WebViewBackend> make();
    // Replaces the factory (null: back to the null back end). A module
    // registers its own at start-up; tests install a fake.
    static void setFactory(Factory factory);

    WebViewBackend() = default;
    virtual ~WebViewBackend() = default;
    WebViewBackend(const WebViewBackend&) = delete;
    WebViewBackend& operator=(const WebViewBackend&) = delete;

    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
    const Delegate& delegate() const { return delegate_; }

    // Display, in points of the superview.
    virtual void setHidden(bool hidden) = 0;
    virtual Rect frame() const = 0;
    virtual void setFrame(Rect frame) = 0;
    virtual bool hasSuperview() const = 0;
    virtual void addToSuperview(const std::shared_ptr<View>& superview) = 0;
    virtual void removeFromSuperview() = 0;

    // Loads. `baseUri` is a URI (file:// for local folders, see
    // fileUriFromPath), empty for none.
    virtual void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                          const std::string& baseUri) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseUri) = 0;
    virtual void loadRequest(const std::string& url) = 0;
    // The SDK pages' load: an empty address, or an http or https address
    // without a host or with a placeholder host (platform/net/UrlPolicy.h),
    // fails at once (didFail, one log line, nothing looked up); others go to
    // loadRequest(const Request&).
    void load(const Request& request);
    // The address a load or navigation names, parsed, when it may be
    // reached (platform/net/UrlPolicy.h); else none, with a log line.
    static std::optional<platform::net::Url> gate(const std::string& url, const char* what);
    // The request as given; by default only its URL is used.
    virtual void loadRequest(const Request& request) { loadRequest(request.url); }
    // The title of the page shown ("" for none).
    virtual std::string title() const { return {}; }
    // Forgets cached responses (memory and disk caches only: cookies and
    // local storage stay, so nobody is logged out).
    virtual void clearCache() {}
    // Asks the delegate about a navigation: the URL policy first (an http or
    // https address without a usable host is not started, and fails), then
    // shouldStartAction, else shouldStart. Back ends call it.
    bool askShouldStart(const NavigationAction& action);
    // A load refused before it started (no file, a URL that does not
    // parse): nothing loads and didFail follows with `url`.
    virtual void failLoad(const std::string& url) = 0;

    // Navigation.
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;

    // Runs script in the page; its result is dropped.
    virtual void evaluateJS(const std::string& script) = 0;

    // Settings.
    virtual void setScalesPageToFit(bool scales) = 0;
    virtual void setBounces(bool bounces) = 0;
    virtual void setAllowsInlineMediaPlayback(bool allows) = 0;

    // An absolute path as a file:// URI: every byte outside the unreserved
    // characters and '/' percent-encoded, so folders named with '%', '#', '?'
    // or non-ASCII characters stay folders. With `escapedSpaces` (the
    // wrapper's base URLs) "%20" in the path stands for a space. Empty for a
    // path that is not absolute.
    static std::string fileUriFromPath(const std::string& path, bool escapedSpaces = true);

protected:
    Delegate delegate_;
};

// Shows nothing; every load asks should-start (as a navigation would) and
// then fails with its URL, from a posted task.
std::unique_ptr<WebViewBackend> makeNullWebViewBackend();

} // namespace platform::ui
