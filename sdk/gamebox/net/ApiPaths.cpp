/*
 * Each call reads the endpoint settings afresh and keeps no copy; the page addresses and the
 * referrer go through webHost(), while apiBase() passes on what the settings return.
 */
#include "sdk/gamebox/net/ApiPaths.h"

#include <optional>

#include "platform/net/UrlPolicy.h"
#include "sdk/net/Endpoints.h"

namespace sdk::gamebox {

namespace {

// An unset host gives an empty string, never a path without a host.
std::string onHost(const char* path) {
    std::string host = webHost();
    return host.empty() ? std::string() : host + path;
}

} // namespace

std::string apiBase() { return sdk::net::Endpoints::current().gameboxApiBase(); }

std::string webHost() {
    // Trimmed on a copy, since the appended paths begin with a slash: "host//" becomes "host", and
    // a value of slashes alone counts as unset.
    std::string host = sdk::net::Endpoints::current().gameboxWebHost;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string webPayReferrer() {
    std::string host = webHost();
    if (host.empty()) return {};
    // A host that does not parse gives an empty referrer, just as an unset one does.
    const std::optional<platform::net::Url> address = platform::net::readAddress(host);
    if (!address) return {};
    return address->hostAndPort() + "://";
}

std::string boxDownloadPage() { return onHost("/cdcloud/welcome/box"); }
std::string userCentrePage() { return onHost("/appview/User/sdkuser"); }
std::string forgotPasswordPage() { return onHost("/appview/User/forgetpwd"); }
std::string loginLogoAddress() { return onHost("/appview/kefu/sdk_logo"); }

} // namespace sdk::gamebox
