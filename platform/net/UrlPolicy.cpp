/*
 * Works in two steps: readAddress turns text into a Url or a reason, and the judging functions
 * then look only at parsed fields. The overloads that take text chain both steps, so the reason a
 * caller gets is from the first step that failed.
 */
#include "platform/net/UrlPolicy.h"

#include <arpa/inet.h>

namespace platform::net {

namespace {

bool refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

bool isHttp(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }
bool isNetworkScheme(const Url& url) { return isHttp(url) || url.scheme() == "ws" || url.scheme() == "wss"; }

} // namespace

std::optional<Url> readAddress(std::string_view text, std::string* why) {
    std::string reason;
    std::optional<Url> url = Url::parse(text, nullptr, &reason);
    if (!url) {
        if (why) {
            // Compares with the exact phrase the parser reports, so the two texts must be changed
            // together.
            if (reason == "a relative reference without a base")
                *why = text.empty() ? "no address is configured" : "not an absolute address (no base to resolve it against)";
            else
                *why = "not an address: " + reason;
        }
        return std::nullopt;
    }
    if (url->authorityHadTabOrNewline()) {
        if (why) *why = "the authority holds a tab or newline";
        return std::nullopt;
    }
    return url;
}

bool isNumericHost(std::string_view host) {
    // inet_pton reads up to a NUL, so an embedded one would hide the rest of the host; text this
    // long cannot be an address.
    if (host.empty() || host.size() >= INET6_ADDRSTRLEN || host.find('\0') != std::string_view::npos) return false;
    const std::string text(host);
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

bool isLoopbackHost(const Url& url) {
    switch (url.hostKind()) {
    case Url::HostKind::IPv4:
        return (url.ipv4() >> 24) == 127;
    case Url::HostKind::IPv6: {
        const auto& a = url.ipv6();
        for (size_t i = 0; i < 7; ++i)
            if (a[i] != 0) return false;
        return a[7] == 1;
    }
    case Url::HostKind::Domain:
        // The parser has lower-cased the name, so an exact comparison is enough; no lookup is
        // made.
        return url.host() == "localhost" || url.host() == "localhost.";
    default:
        return false;
    }
}

bool isPlaceholderHost(const Url& url) {
    if (url.hostKind() != Url::HostKind::Domain && url.hostKind() != Url::HostKind::Opaque) return false;
    std::string host = url.host();
    if (!host.empty() && host.back() == '.') host.pop_back();
    // The length test also keeps size() - 8 from wrapping on short hosts. The dot is part of the
    // match, so "notinvalid" is not a placeholder.
    return host == "invalid" || (host.size() > 8 && host.compare(host.size() - 8, 8, ".invalid") == 0);
}

bool isUsableAddress(const Url& url, std::string* why) {
    if (!isNetworkScheme(url)) return true;
    if (url.host().empty()) return refuse(why, "the address has no host");
    if (isPlaceholderHost(url)) return refuse(why, "the host is a placeholder (.invalid)");
    return true;
}

bool mayReach(const Url& url, std::string* why) {
    if (!isUsableAddress(url, why)) return false;
    // The ws and wss schemes leave here, after their host was checked above.
    if (!isHttp(url)) return true;
    if (url.scheme() == "http" && !isLoopbackHost(url)) return refuse(why, "plain http is only for this machine");
    return true;
}

bool isUsableAddress(std::string_view text, std::string* why) {
    std::optional<Url> url = readAddress(text, why);
    // The && keeps *url from being read when parsing failed.
    return url && isUsableAddress(*url, why);
}

bool mayReach(std::string_view text, std::string* why) {
    std::optional<Url> url = readAddress(text, why);
    return url && mayReach(*url, why);
}

// Text that readAddress refuses for a tab or newline in its authority gives "" too.
std::string schemeOf(std::string_view text) {
    std::optional<Url> url = readAddress(text);
    return url ? url->scheme() : std::string();
}

} // namespace platform::net
