/*
 * Screens the addresses page views are asked to reach, chooses the back end that makes those
 * views, and supplies the null one. load() and askShouldStart() share gate(): a load that passes
 * goes on to loadRequest() and a refused one to failLoad(), while a navigation that passes is put
 * to the delegate. make() tries the registered factory and falls back to the null back end. That
 * back end posts its answers to the main loop, so its delegate hears them after the call has
 * returned.
 */
#include "platform/ui/WebViewBackend.h"

#include "engine/foundation/Log.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/WebViewModule.h"

#include <cctype>

#include "engine/foundation/Log.h"
#include "platform/net/UrlPolicy.h"

namespace platform::ui {

// Both checks write their reason to the same `why`. The log line names the host rather than the
// address as given, and leaves it empty when the address did not parse.
std::optional<platform::net::Url> WebViewBackend::gate(const std::string& given, const char* what) {
    std::string why;
    std::optional<platform::net::Url> url = platform::net::readAddress(given, &why);
    if (url && platform::net::isUsableAddress(*url, &why)) return url;
    engine::log("WebView: %s '%s' refused: %s", what, url ? url->host().c_str() : "",
                why.c_str());
    return std::nullopt;
}

void WebViewBackend::load(const Request& request) {
    std::optional<platform::net::Url> url = gate(request.url, "load of");
    if (!url) {
        // The delegate gets the address as the caller wrote it, since a refused one may have no
        // parsed form.
        failLoad(request.url);
        return;
    }
    // WebKit gets the serialization: the host it looks up is the host judged.
    Request judged = request;
    judged.url = url->href();
    loadRequest(judged);
}

// didFail runs inside this call, and the delegate may drop the view in it. No member is touched
// after it, and a back end must check that its view still lives before it goes on.
bool WebViewBackend::askShouldStart(const NavigationAction& action) {
    if (!gate(action.url, "navigation to")) {
        if (delegate_.didFail) delegate_.didFail(action.url);
        return false;
    }
    if (delegate_.shouldStartAction) return delegate_.shouldStartAction(action);
    // With neither callback set, a navigation that passed the gate is allowed.
    return !delegate_.shouldStart || delegate_.shouldStart(action.url);
}

namespace {

// Made on first use, so a module can register during static initialisation in whatever order that
// runs. It is never deleted, so it stays valid through exit.
WebViewBackend::Factory& factory() {
    static auto* f = new WebViewBackend::Factory();
    return *f;
}

// Remembers the frame and flags; every load asks should-start and fails.
class NullWebViewBackend final : public WebViewBackend {
public:
    NullWebViewBackend() : alive_(std::make_shared<bool>(true)) {}
    ~NullWebViewBackend() override { *alive_ = false; }

    void setHidden(bool) override {}
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame) override { frame_ = frame; }
    bool hasSuperview() const override { return !superview_.expired(); }
    void addToSuperview(const std::shared_ptr<View>& superview) override { superview_ = superview; }
    void removeFromSuperview() override { superview_.reset(); }

    // The bytes are dropped: the base address stands for the page in the questions and failures
    // that follow.
    void loadData(const std::string&, const std::string&, const std::string&, const std::string& baseUri) override {
        navigate(baseUri.empty() ? "about:blank" : baseUri);
    }
    void loadHTML(const std::string&, const std::string& baseUri) override {
        navigate(baseUri.empty() ? "about:blank" : baseUri);
    }
    void loadRequest(const std::string& url) override { navigate(url); }
    // Goes straight to report() without asking should-start, because the load was already refused.
    void failLoad(const std::string& url) override { post([this, url] { report(url); }); }

    void stopLoading() override {}
    void reload() override {}
    void goBack() override {}
    void goForward() override {}
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    void evaluateJS(const std::string&) override {}
    void setScalesPageToFit(bool) override {}
    void setBounces(bool) override {}
    void setAllowsInlineMediaPlayback(bool) override {}

private:
    // A refusal by the delegate ends the load silently: didFail is kept for loads that were let
    // through.
    void navigate(const std::string& url) {
        post([this, url] {
            if (delegate_.shouldStart && !delegate_.shouldStart(url)) return;
            report(url);
        });
    }
    void report(const std::string& url) {
        if (delegate_.didFail) delegate_.didFail(url);
    }
    // The view may be gone when the task runs.
    void post(std::function<void()> task) {
        // The view holds the only lasting reference to the flag, so once it is destroyed lock()
        // fails and the task, which uses a raw `this`, is skipped.
        std::weak_ptr<bool> alive = alive_;
        RunLoop::main().post([alive, task = std::move(task)] {
            if (auto flag = alive.lock(); flag && *flag) task();
        });
    }

    std::shared_ptr<bool> alive_;
    Rect frame_;
    std::weak_ptr<View> superview_;
};

// Takes an unsigned char because std::isalnum is undefined for negative values, which bytes above
// 127 can be as plain char.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

} // namespace

std::unique_ptr<WebViewBackend> makeNullWebViewBackend() { return std::make_unique<NullWebViewBackend>(); }

std::unique_ptr<WebViewBackend> WebViewBackend::make() {
    // The WebKitGTK back end registered its factory if its module was opened
    // at start-up; it is never opened here (see WebViewModule.h).
    if (Factory& f = factory()) {
        // A factory may return null, as WebKit's does without a display; the null back end is then
        // used.
        if (auto backend = f()) return backend;
    } else {
        reportNoWebViewModule();
    }
    return makeNullWebViewBackend();
}

void WebViewBackend::setFactory(Factory f) { factory() = std::move(f); }

std::string WebViewBackend::fileUriFromPath(const std::string& path, bool escapedSpaces) {
    if (path.empty() || path[0] != '/') return {};
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        if (escapedSpaces && path.compare(i, 3, "%20") == 0) {
            uri += "%20";
            // Skips two characters here and the third by the loop's own step.
            i += 2;
        } else if (isUnreserved(c) || c == '/') {
            uri += char(c);
        } else {
            uri += '%';
            // High four bits first, then the low four: byte 0xC3 becomes "%C3".
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

} // namespace platform::ui
