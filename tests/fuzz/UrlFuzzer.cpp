// libFuzzer target: every reader of URLs (the WebSocket client's, the
// Socket.IO client's ParsedUri, the address policy of the web views and the
// SDKs' requests) against text with control and space characters anywhere,
// under ASan and UBSan. A URL holding a NUL is refused by all; whatever a
// reader accepts names a host free of control and space characters; the
// WebSocket client and the policy read the same host; every reader judges
// a text as it judges the browsers' reading of it (blanks around it, tabs
// and newlines in it dropped); a WebSocket path holds nothing that would
// break the request line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/network/Uri.h"
#include "platform/net/UrlPolicy.h"
#include "platform/net/WebSocketClient.h"

using engine::network::ParsedUri;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

void check(const std::string& url) {
    using namespace platform::net;
    const bool nul = url.find('\0') != std::string::npos;
    const bool fit = urlTextFault(url).empty();
    if (nul && fit) __builtin_trap();

    // The reading browsers do is done once: reading again changes nothing,
    // and whatever judges the text judges its reading the same way.
    const std::string read = readAsBrowsers(url);
    if (readAsBrowsers(read) != read) __builtin_trap();
    if (fit && !urlTextFault(read).empty()) __builtin_trap();
    if (urlScheme(url) != urlScheme(read) || urlHost(url) != urlHost(read)) __builtin_trap();
    if (fit && isUsableAddress(url) != isUsableAddress(read)) __builtin_trap();

    WebSocketUrl parts;
    if (parseWebSocketUrl(url, &parts)) {
        if (!fit || !hostTextFault(parts.host).empty()) __builtin_trap();
        if (lower(parts.host) != urlHost(url)) __builtin_trap();
        // Nothing of the path can break the request line.
        for (unsigned char c : parts.path)
            if (c <= 0x20 || c >= 0x7f) __builtin_trap();
        if (parts.path.empty() || parts.path[0] != '/' || parts.port < 1 || parts.port > 65535) __builtin_trap();
    }
    const ParsedUri uri = ParsedUri::parse(url);
    if (uri.isValid()) {
        if (nul) __builtin_trap();
        if (!hostTextFault(uri.getHost()).empty() || !hostTextFault(uri.getUsername()).empty() ||
            !hostTextFault(uri.getPassword()).empty())
            __builtin_trap();
    }
    if (isUsableAddress(url) && !fit) __builtin_trap();
    if (mayReach(url) && !fit) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(text);
    // The same text as the host of the usual shapes of URL.
    for (const char* head : {"wss://", "ws://user@", "https://", "http://[", "//"}) check(head + text + ":80/p?q#f");
    return 0;
}
