// libFuzzer target: the URL parser (platform/net/Url.h) under ASan and
// UBSan, on its own and against a base, and what the clients derive from
// it (the Socket.IO address is fuzzed by socketio-fuzzer). Whatever parses serializes to ASCII with nothing a request line or a
// C string would cut or read another way (controls, spaces, bytes above
// 0x7E, a NUL) but an opaque path's spaces; the serialization parses back
// to itself; a special URL's host holds no character a name may not hold;
// the WebSocket request's path and Host header hold no space or control.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/net/Url.h"
#include "platform/net/UrlPolicy.h"
#include "platform/net/WebSocketUrl.h"

using platform::net::Url;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

namespace {

const char* const kBases[] = {"http://example.com/a/b?q#f", "file:///C:/dir/file", "sc://host/p/q", "sc:opaque",
                              "wss://u:p@[::1]:8/x/"};

bool clean(std::string_view text, bool spaces) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7e || (c == ' ' && !spaces)) return false;
    }
    return true;
}

void check(const Url& url) {
    const std::string href = url.href();
    // Only an opaque path keeps a space as written.
    if (!clean(href, url.hasOpaquePath())) __builtin_trap();
    if (!url.hasOpaquePath() && !clean(url.pathname(), false)) __builtin_trap();
    if (!clean(url.host(), false) || !clean(url.username(), false) || !clean(url.password(), false)) __builtin_trap();
    std::optional<Url> again = Url::parse(href);
    if (!again || again->href() != href) __builtin_trap();
    if (url.isSpecial() && url.scheme() != "file" && url.host().empty()) __builtin_trap();
    if (url.hostKind() == Url::HostKind::Domain) {
        for (char c : url.host())
            if (c == '%' || c == '/' || c == '\\' || c == '@' || c == ':' || c == '#' || c == '?' ||
                (c >= 'A' && c <= 'Z'))
                __builtin_trap();
    }
    platform::net::WebSocketUrl parts;
    if (platform::net::webSocketUrl(url, &parts, nullptr)) {
        if (!clean(parts.path, false) || !clean(parts.hostHeader, false) || parts.path.empty() || parts.path[0] != '/')
            __builtin_trap();
        if (parts.host.empty() || parts.port <= 0 || parts.port > 65535) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<Url> url;
    if (data[0] % 2 == 0) {
        url = Url::parse(text);
    } else {
        static const std::optional<Url> bases[] = {Url::parse(kBases[0]), Url::parse(kBases[1]), Url::parse(kBases[2]),
                                                   Url::parse(kBases[3]), Url::parse(kBases[4])};
        url = Url::parse(text, &*bases[(data[0] / 2) % 5]);
    }
    if (url) check(*url);
    // As a client reads it: an absolute address, or nothing.
    if (std::optional<Url> address = platform::net::readAddress(text)) check(*address);
    return 0;
}
