#pragma once
// A web view back end for tests: records every operation as a line of a
// process-wide log ("<id> <operation> <arguments>") and emits the delegate's
// events when a test asks (emitShouldStart, emitFinish, emitFail). With
// `scripted`, it also answers loads by itself from posted tasks, as a page
// would: each load asks should-start and then finishes, or fails when its
// URL contains "/fail"; evaluateJS of "location.href='<url>'" navigates.
// Its views show nothing.
//
// Threads: main thread only.

#include "platform/ui/WebViewBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class FakeWebViewBackend final : public WebViewBackend {
public:
    explicit FakeWebViewBackend(bool scripted = false);
    ~FakeWebViewBackend() override;

    // Installs a factory making fakes (scripted or not).
    static void install(bool scripted);
    // Every line recorded so far, all fakes; clearLog empties it.
    static const std::vector<std::string>& log();
    static void clearLog();
    // The most recently made fake still alive, or null.
    static FakeWebViewBackend* last();
    static int liveCount();

    int id() const { return id_; }
    bool hidden() const { return hidden_; }
    int frameChanges() const { return frameChanges_; }

    bool emitShouldStart(const std::string& url);
    // A navigation as the page or the user starts it (the driver's taps are
    // gestures, the page's scripts are not).
    bool emitShouldStart(const NavigationAction& action);
    void emitStart(const std::string& url);
    // A user's tap on a link of the page (a gesture), and a page script's
    // click on one (no gesture); with `scripted` they navigate when allowed.
    bool tapLink(const std::string& url);
    bool scriptClickLink(const std::string& url);
    void setTitle(std::string title) { title_ = std::move(title); }
    std::string title() const override { return title_; }
    void clearCache() override;
    void loadRequest(const Request& request) override;
    const Request& lastRequest() const { return lastRequest_; }
    void emitFinish(const std::string& url);
    void emitFail(const std::string& url);
    void setCanGoBack(bool can) { canGoBack_ = can; }

    void setHidden(bool hidden) override;
    Rect frame() const override { return frame_; }
    void setFrame(Rect frame) override;
    bool hasSuperview() const override { return !superview_.expired(); }
    void addToSuperview(const std::shared_ptr<View>& superview) override;
    void removeFromSuperview() override;
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseUri) override;
    void loadHTML(const std::string& html, const std::string& baseUri) override;
    void loadRequest(const std::string& url) override;
    void failLoad(const std::string& url) override;
    void stopLoading() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override { return canGoBack_; }
    bool canGoForward() const override { return false; }
    void evaluateJS(const std::string& script) override;
    void setScalesPageToFit(bool scales) override;
    void setBounces(bool bounces) override;
    void setAllowsInlineMediaPlayback(bool allows) override;

private:
    void record(const std::string& line);
    void navigate(const std::string& url);
    void post(std::function<void()> task);

    int id_;
    bool scripted_;
    std::shared_ptr<bool> alive_;
    bool hidden_ = false;
    bool canGoBack_ = false;
    int frameChanges_ = 0;
    Rect frame_;
    std::weak_ptr<View> superview_;
    std::string title_;
    Request lastRequest_;
};

} // namespace platform::ui
