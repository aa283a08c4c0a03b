/*
 * Stands in for a real web view by turning each operation into a log line and, when scripted, into
 * delegate events. Loads go through navigate(), which posts one task to the main run loop that
 * asks should-start and then reports start and finish or fail, so a caller sees no event before
 * its load call returns. Taps and script clicks emit theirs at once instead. The log, the list of
 * live fakes and the id counter are shared by the whole process.
 */
#include "platform/ui/FakeWebViewBackend.h"

#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cstdio>

namespace platform::ui {

namespace {

std::vector<std::string>& lines() {
    // Allocated once and never freed, so a fake destroyed during process exit can still record and
    // unregister.
    static auto* v = new std::vector<std::string>();
    return *v;
}

std::vector<FakeWebViewBackend*>& live() {
    static auto* v = new std::vector<FakeWebViewBackend*>();
    return *v;
}

// Ids aren't reused and clearLog() doesn't reset them, so a test should take the id from id()
// rather than expect 1.
int nextId = 1;

std::string number(double v) {
    char text[32];
    // %g drops trailing zeros and keeps six significant digits: 320.0 is logged as "320", 0.5 as
    // "0.5", but 1234567 as "1.23457e+06".
    snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

FakeWebViewBackend::FakeWebViewBackend(bool scripted)
    : id_(nextId++), scripted_(scripted), alive_(std::make_shared<bool>(true)) {
    live().push_back(this);
    record("create");
}

// The flag is cleared first, so tasks still queued for this fake do nothing when the run loop
// reaches them.
FakeWebViewBackend::~FakeWebViewBackend() {
    *alive_ = false;
    std::erase(live(), this);
    record("destroy");
}

void FakeWebViewBackend::install(bool scripted) {
    setFactory([scripted] { return std::make_unique<FakeWebViewBackend>(scripted); });
}

const std::vector<std::string>& FakeWebViewBackend::log() { return lines(); }
void FakeWebViewBackend::clearLog() { lines().clear(); }
// Fakes are appended when made and erasing keeps their order: after making 1, 2 and 3 and
// destroying 3, this returns 2.
FakeWebViewBackend* FakeWebViewBackend::last() { return live().empty() ? nullptr : live().back(); }
int FakeWebViewBackend::liveCount() { return int(live().size()); }

void FakeWebViewBackend::record(const std::string& line) { lines().push_back(std::to_string(id_) + " " + line); }

bool FakeWebViewBackend::emitShouldStart(const std::string& url) {
    return emitShouldStart(NavigationAction{url, NavigationType::Other, false});
}

bool FakeWebViewBackend::emitShouldStart(const NavigationAction& action) { return askShouldStart(action); }

bool FakeWebViewBackend::tapLink(const std::string& url) {
    record("tapLink " + url);
    bool allowed = emitShouldStart(NavigationAction{url, NavigationType::LinkActivated, true});
    // The delegate's answer is returned either way; without scripting, an allowed tap emits
    // nothing more.
    if (allowed && scripted_) {
        emitStart(url);
        if (url.find("/fail") != std::string::npos) emitFail(url);
        else emitFinish(url);
    }
    return allowed;
}

bool FakeWebViewBackend::scriptClickLink(const std::string& url) {
    record("scriptClickLink " + url);
    bool allowed = emitShouldStart(NavigationAction{url, NavigationType::LinkActivated, false});
    if (allowed && scripted_) {
        emitStart(url);
        emitFinish(url);
    }
    return allowed;
}

void FakeWebViewBackend::emitStart(const std::string& url) {
    if (delegate_.didStart) delegate_.didStart(url);
}

void FakeWebViewBackend::clearCache() { record("clearCache"); }

void FakeWebViewBackend::loadRequest(const Request& request) {
    // Only this overload updates lastRequest_ and logs the method and headers; the one taking a
    // plain URL leaves the previous request in place.
    lastRequest_ = request;
    std::string line = "loadRequest " + request.method + " " + request.url;
    for (const auto& header : request.headers) line += " [" + header + "]";
    record(line);
    navigate(request.url);
}
void FakeWebViewBackend::emitFinish(const std::string& url) {
    if (delegate_.didFinish) delegate_.didFinish(url);
}
void FakeWebViewBackend::emitFail(const std::string& url) {
    if (delegate_.didFail) delegate_.didFail(url);
}

void FakeWebViewBackend::setHidden(bool hidden) {
    hidden_ = hidden;
    record(hidden ? "hidden 1" : "hidden 0");
}

void FakeWebViewBackend::setFrame(Rect frame) {
    frame_ = frame;
    ++frameChanges_;
    record("frame " + number(frame.x) + "," + number(frame.y) + "," + number(frame.width) + "," +
           number(frame.height));
}

void FakeWebViewBackend::addToSuperview(const std::shared_ptr<View>& superview) {
    superview_ = superview;
    record("add");
}

void FakeWebViewBackend::removeFromSuperview() {
    superview_.reset();
    record("remove");
}

void FakeWebViewBackend::loadData(const std::string& bytes, const std::string& mimeType,
                                  const std::string& encoding, const std::string& baseUri) {
    // Only the byte count of the content is logged, and navigation events carry the base URI, or
    // about:blank when there is none.
    record("loadData " + std::to_string(bytes.size()) + " " + mimeType + " " + encoding + " " + baseUri);
    navigate(baseUri.empty() ? "about:blank" : baseUri);
}

void FakeWebViewBackend::loadHTML(const std::string& html, const std::string& baseUri) {
    record("loadHTML " + std::to_string(html.size()) + " " + baseUri);
    navigate(baseUri.empty() ? "about:blank" : baseUri);
}

void FakeWebViewBackend::loadRequest(const std::string& url) {
    record("loadRequest " + url);
    navigate(url);
}

void FakeWebViewBackend::failLoad(const std::string& url) {
    record("failLoad " + url);
    // Skips should-start and didStart: the delegate hears only the failure, from a posted task.
    if (scripted_) post([this, url] { emitFail(url); });
}

void FakeWebViewBackend::stopLoading() { record("stop"); }
void FakeWebViewBackend::reload() { record("reload"); }
void FakeWebViewBackend::goBack() { record("back"); }
void FakeWebViewBackend::goForward() { record("forward"); }

void FakeWebViewBackend::evaluateJS(const std::string& script) {
    record("evaluateJS " + script);
    // The one page script the fake understands: a navigation.
    for (const char* prefix : {"location.href='", "location.href=\""}) {
        std::string p = prefix;
        // The prefix is 15 characters with its quote, so a script needs at least 17: one URL
        // character and a closing quote matching the opening one. For location.href='a' the
        // substring starts at 15 with length 1, giving a. Any other script, even one with a
        // trailing semicolon, is only logged.
        if (script.size() > p.size() + 1 && script.compare(0, p.size(), p) == 0 && script.back() == p.back()) {
            navigate(script.substr(p.size(), script.size() - p.size() - 1));
            return;
        }
    }
}

void FakeWebViewBackend::setScalesPageToFit(bool scales) { record(scales ? "scalesPageToFit 1" : "scalesPageToFit 0"); }
void FakeWebViewBackend::setBounces(bool bounces) { record(bounces ? "bounces 1" : "bounces 0"); }
void FakeWebViewBackend::setAllowsInlineMediaPlayback(bool allows) {
    record(allows ? "inlineMedia 1" : "inlineMedia 0");
}

void FakeWebViewBackend::navigate(const std::string& url) {
    if (!scripted_) return;
    post([this, url] {
        // A refusal ends the load silently, with neither a finish nor a failure.
        if (!emitShouldStart(url)) return;
        emitStart(url);
        if (url.find("/fail") != std::string::npos)
            emitFail(url);
        else
            emitFinish(url);
    });
}

void FakeWebViewBackend::post(std::function<void()> task) {
    // Tasks capture a raw this, so they are tied to the flag's lifetime; holding it weakly lets it
    // expire with the fake.
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([alive, task = std::move(task)] {
        if (auto flag = alive.lock(); flag && *flag) task();
    });
}

} // namespace platform::ui
