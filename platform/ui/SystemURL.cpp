/*
 * Answers whether an address can be opened, and records and forwards the addresses to open. All
 * calls share one state: the scheme table, the opener and the list of addresses.
 */
#include "platform/ui/SystemURL.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "platform/foundation/JsonQuote.h"
#include "platform/net/UrlPolicy.h"

namespace platform::ui {

namespace {

struct State {
    std::set<std::string> schemes;
    SystemURL::Opener opener;
    std::vector<std::string> opened;
};

State& state() {
    static State s;
    return s;
}

} // namespace

bool SystemURL::canOpenURL(const std::string& url) {
    std::string scheme = platform::net::schemeOf(url);
    if (scheme == "http" || scheme == "https") return true;
    // An address without a scheme is refused before the table is consulted.
    return !scheme.empty() && state().schemes.count(scheme) > 0;
}

bool SystemURL::openURL(const std::string& url) {
    auto& s = state();
    // Recorded before the checks, so opened() also lists addresses that nothing opened.
    s.opened.push_back(url);
    std::string scheme = platform::net::schemeOf(url);
    engine::log("openURL: {\"url\":%s,\"scheme\":%s}", jsonQuote(engine::urlForLog(url)).c_str(), jsonQuote(scheme).c_str());
    // An installed scheme makes canOpenURL true, yet openURL still returns false for it, as only
    // http and https reach the opener.
    if ((scheme != "http" && scheme != "https") || !s.opener) return false;
    return s.opener(url);
}

void SystemURL::setInstalledSchemes(std::set<std::string> schemes) { state().schemes = std::move(schemes); }
void SystemURL::setOpener(Opener opener) { state().opener = std::move(opener); }
// Refers to the live list: later openURL calls add to it and reset empties it.
const std::vector<std::string>& SystemURL::opened() { return state().opened; }

void SystemURL::reset() {
    state().schemes.clear();
    state().opener = nullptr;
    state().opened.clear();
}

} // namespace platform::ui
