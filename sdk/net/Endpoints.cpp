/*
 * Collects the service base addresses and help accounts from the environment and a JSON settings
 * file, and keeps them in one process-wide value. The first call of current() triggers reload(),
 * and later calls return the cached value. Each setting goes through the same lookup and shape
 * check, so a refused one is logged and the others still load. reload() fills a fresh value and
 * assigns it at the end, so a setting that has disappeared since the last read becomes empty
 * again.
 */
#include "sdk/net/Endpoints.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "platform/net/UrlPolicy.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sdk::net {

namespace {

Endpoints& stored() {
    static Endpoints endpoints = [] {
        Endpoints e;
        return e;
    }();
    return endpoints;
}

bool loaded = false;

// Digits separated by single commas: "12,34" passes, while ",12", "12,", "1,,2" and "1 2" fail.
// split() relies on this and so yields no empty account.
bool isAccounts(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',') return false;
    return text.front() != ',' && text.back() != ',' && text.find(",,") == std::string::npos;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

} // namespace

// The character test also refuses '?', '#' and '@' anywhere in the text, the path included. Plain
// http passes for a loopback host only.
bool Endpoints::isBase(const std::string& text) {
    if (text.empty() || text.find_first_of(" \t\r\n?#@") != std::string::npos) return false;
    std::optional<platform::net::Url> url = platform::net::readAddress(text);
    if (!url || (url->scheme() != "https" && url->scheme() != "http") || url->host().empty()) return false;
    // A placeholder host (".invalid") is a base of the right shape: its
    // requests fail at once (SdkRequest), before any lookup.
    return url->scheme() == "https" || platform::net::isLoopbackHost(*url);
}

std::string Endpoints::gameboxApiBase() const {
    if (gameboxWebHost.empty()) return {};
    std::string base = gameboxWebHost;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/sdkapicoupon/";
}

const Endpoints& Endpoints::current() {
    if (!loaded) reload();
    return stored();
}

void Endpoints::reload(const std::string& bundleDirectory) {
    // Set before the read, so a missing or malformed file is not tried again on every current().
    loaded = true;
    Endpoints e;
    std::string text;
    if (!bundleDirectory.empty()) {
        std::ifstream in(std::filesystem::path(bundleDirectory) / "sdk-settings.json", std::ios::binary);
        if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (auto* files = engine::FileUtils::getInstance(); files && files->isFileExist("sdk-settings.json")) {
        // Through the engine's file access, which knows the bundle before the
        // engine has set its resource root (the SDKs start first).
        text = files->getStringFromFile("sdk-settings.json");
    }
    rapidjson::Document doc;
    bool haveFile = !text.empty() && engine::parseJson(text, doc, "sdk-settings.json") && doc.IsObject();
    auto setting = [&](const char* name, bool accounts, auto&& store) {
        std::string value;
        // A variable that is set but empty still wins over the file: the value stays empty and the
        // setting is left unset.
        if (const char* env = std::getenv(name)) value = env;
        else if (haveFile && doc.HasMember(name) && doc[name].IsString()) value = doc[name].GetString();
        if (value.empty()) return;
        if (accounts ? !isAccounts(value) : !isBase(value)) {
            engine::log("sdk-net: the setting %s has the wrong shape; it stays unset", name);
            return;
        }
        store(value);
    };
    setting("SDK_STATS_BASE", false, [&](const std::string& v) { e.statsBase = v; });
    setting("SDK_CHARGE_BASE", false, [&](const std::string& v) { e.chargeBase = v; });
    setting("SDK_IPCHECK_BASE", false, [&](const std::string& v) { e.ipCheckBase = v; });
    setting("GAMEBOX_WEB_HOST", false, [&](const std::string& v) { e.gameboxWebHost = v; });
    setting("GAMEBOX_HELP_HOST", false, [&](const std::string& v) { e.helpHost = v; });
    setting("GAMEBOX_HELP_ACCOUNTS", true, [&](const std::string& v) { e.helpAccounts = split(v); });
    // Assigned into the same static object, so references handed out by current() stay valid and
    // show the new values.
    stored() = e;
}

} // namespace sdk::net
