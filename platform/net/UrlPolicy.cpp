#include "platform/net/UrlPolicy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

std::string urlScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return lower(url.substr(0, colon));
}

std::string urlHost(const std::string& url) {
    size_t start = url.find("://");
    if (start == std::string::npos) return {};
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : lower(authority.substr(1, close - 1));
    }
    if (size_t colon = authority.find(':'); colon != std::string::npos) authority = authority.substr(0, colon);
    return lower(authority);
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool isUsableAddress(const std::string& url, std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return refuse("no address is configured");
    std::string scheme = urlScheme(url);
    if (scheme != "http" && scheme != "https") return true;
    std::string host = urlHost(url);
    if (host.empty()) return refuse("the address has no host");
    std::string bare = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    if (bare == "invalid" || (bare.size() > 8 && bare.compare(bare.size() - 8, 8, ".invalid") == 0))
        return refuse("the host is a placeholder (.invalid)");
    return true;
}

bool mayReach(const std::string& url, std::string* why) {
    if (!isUsableAddress(url, why)) return false;
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return refuse("no address is configured");
    std::string scheme = urlScheme(url);
    if (scheme != "http" && scheme != "https") return scheme.empty() ? refuse("not an absolute address") : true;
    std::string host = urlHost(url);
    if (host.empty()) return refuse("the address has no host");
    std::string bare = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    if (bare == "invalid" || (bare.size() > 8 && bare.compare(bare.size() - 8, 8, ".invalid") == 0))
        return refuse("the host is a placeholder (.invalid)");
    if (scheme == "http" && !isLoopbackHost(host)) return refuse("plain http is only for this machine");
    return true;
}

} // namespace platform::net
