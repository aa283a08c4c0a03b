#include "platform/net/UrlPolicy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace platform::net {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The length of the control or space character (as UTF-8) at text[i], or 0
// when there is none: C0 and space, DEL, C1 (U+0080-U+009F), and U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
size_t controlOrSpaceAt(std::string_view text, size_t i) {
    const auto b = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const unsigned c = b(0);
    if (c <= 0x20 || c == 0x7f) return 1;
    if (c == 0xc2 && (b(1) <= 0x9f || b(1) == 0xa0) && b(1) >= 0x80) return 2;
    if (c == 0xe1 && b(1) == 0x9a && b(2) == 0x80) return 3; // U+1680
    if (c == 0xe2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8a) || b(2) == 0xa8 || b(2) == 0xa9 || b(2) == 0xaf))
        return 3;                                             // U+2000-U+200A, U+2028, U+2029, U+202F
    if (c == 0xe2 && b(1) == 0x81 && b(2) == 0x9f) return 3; // U+205F
    if (c == 0xe3 && b(1) == 0x80 && b(2) == 0x80) return 3; // U+3000
    if (c == 0xef && b(1) == 0xbb && b(2) == 0xbf) return 3; // U+FEFF
    return 0;
}

// A character as a log line shows it.
std::string shown(std::string_view text, size_t i, size_t length) {
    if (length == 1) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[i]));
        return hex;
    }
    std::string out;
    for (size_t k = 0; k < length; ++k) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(text[i + k]));
        out += hex;
    }
    return "UTF-8 " + out;
}

} // namespace

std::string hostTextFault(std::string_view host) {
    // WebKit ends an http(s) or ws(s) host at a backslash as at '/', where
    // our readers take the authority on to '@' (another host).
    if (host.find('\\') != std::string_view::npos) return "the authority holds a backslash";
    for (size_t i = 0; i < host.size(); ++i) {
        if (const size_t length = controlOrSpaceAt(host, i)) {
            if (host[i] == '\0') return "the host holds a NUL";
            return "the host holds a control or space character (" + shown(host, i, length) + ")";
        }
    }
    return {};
}

namespace {

// The control or space character (or backslash) in the authority of a URL
// read as it stands; empty when there is none or no authority.
std::string authorityFault(std::string_view url) {
    const size_t slashes = url.find("//");
    if (slashes == std::string_view::npos) return {};
    // Only a scheme (or nothing) before the "//": elsewhere it is in a path.
    for (size_t i = 0; i < slashes; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.' && !(c == ':' && i + 1 == slashes)) return {};
    }
    const size_t start = slashes + 2;
    const size_t end = url.find_first_of("/?#", start);
    return hostTextFault(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool isC0OrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool isTabOrNewline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

} // namespace

std::string readAsBrowsers(std::string_view url) {
    size_t begin = 0, end = url.size();
    while (begin < end && isC0OrSpace(url[begin])) ++begin;
    while (end > begin && isC0OrSpace(url[end - 1])) --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        if (!isTabOrNewline(url[i])) out += url[i];
    return out;
}

std::string urlTextFault(std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return "the address holds a NUL";
    // A tab or newline in the authority as written is refused although
    // browsers drop it: the game's own test of the text would read another
    // host. Then the URL as every layer below reads it.
    std::string_view trimmed = url;
    while (!trimmed.empty() && isC0OrSpace(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && isC0OrSpace(trimmed.back())) trimmed.remove_suffix(1);
    if (std::string fault = authorityFault(trimmed); !fault.empty()) return fault;
    return authorityFault(readAsBrowsers(url));
}

std::string urlScheme(const std::string& given) {
    const std::string url = readAsBrowsers(given);
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return lower(url.substr(0, colon));
}

std::string urlHost(const std::string& given) {
    const std::string url = readAsBrowsers(given);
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

bool isNumericHost(std::string_view host) {
    if (host.empty() || host.size() >= INET6_ADDRSTRLEN || host.find('\0') != std::string_view::npos) return false;
    const std::string text(host);
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool isUsableAddress(const std::string& given, std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (readAsBrowsers(given).empty()) return refuse("no address is configured");
    if (std::string fault = urlTextFault(given); !fault.empty()) {
        if (why) *why = std::move(fault);
        return false;
    }
    std::string scheme = urlScheme(given);
    if (scheme != "http" && scheme != "https") return true;
    std::string host = urlHost(given);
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
