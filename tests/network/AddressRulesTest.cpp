// What each client makes of an address: the fields of one parse, judged by
// the rules of platform/net/UrlPolicy.h, and what goes below.
#include "engine/network/SocketIO.h"
#include "platform/net/UrlPolicy.h"
#include "platform/net/WebSocketClient.h"

#include <gtest/gtest.h>

namespace {

using platform::net::Url;

// The WebSocket connection's pieces: the name looked up, the Host header
// and the request line come from the one parse.
TEST(AddressRules, WebSocketConnectionsUseTheParsedHost) {
    struct Row {
        const char* url;
        const char* host;   // nullptr: refused
        const char* header; // Host
        int port;
        const char* path;
        bool numeric;
    } rows[] = {
        {"WS://127.0.0.1:00009/r7 x?q y\x01\x7f", "127.0.0.1", "127.0.0.1:9", 9, "/r7%20x?q%20y%01%7F", true},
        {"  wss://LocalHost/a\tb\n ", "localhost", "localhost", 443, "/ab", false},
        {"ws://h/a\\b?c\\d", "h", "h", 80, "/a/b?c\\d", false},
        {"ws://h/\"<>`{}'?\"<>'`{}", "h", "h", 80, "/%22%3C%3E%60%7B%7D'?%22%3C%3E%27`{}", false},
        // A host percent-encoded, in IDNA, as a number; dot segments resolved.
        {"ws://%6cocalhost:9/", "localhost", "localhost:9", 9, "/", false},
        {"ws://bücher.example/", "xn--bcher-kva.example", "xn--bcher-kva.example", 80, "/", false},
        {"ws://2130706433:9/x", "127.0.0.1", "127.0.0.1:9", 9, "/x", true},
        {"ws://0x7f.1:9/", "127.0.0.1", "127.0.0.1:9", 9, "/", true},
        {"ws://h/a/../b/./c/%2e%2e/d", "h", "h", 80, "/b/d", false},
        {"wss://[::1]:443/", "::1", "[::1]", 443, "/", true},
        {"ws://h:80/", "h", "h", 80, "/", false},
        {"ws://x.invalid/", nullptr, "", 0, "", false},
        {"http://h/", nullptr, "", 0, "", false},
        {"ftp://h/", nullptr, "", 0, "", false},
        {"ws://h:0/", nullptr, "", 0, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.url)));
        std::optional<Url> url = platform::net::readAddress(row.url);
        ASSERT_TRUE(url);
        platform::net::WebSocketUrl parts;
        std::string why;
        ASSERT_EQ(platform::net::webSocketUrl(*url, &parts, &why), row.host != nullptr) << why;
        if (!row.host) continue;
        EXPECT_EQ(parts.host, row.host);
        EXPECT_EQ(parts.hostHeader, row.header);
        EXPECT_EQ(parts.port, row.port);
        EXPECT_EQ(parts.path, row.path);
        EXPECT_EQ(parts.numeric, row.numeric);
    }
}

// A Socket.IO address: the scheme-less "host:port" form, and every other
// text as the standard parses it; the handshake goes to the host parsed.
TEST(AddressRules, SocketIOAddresses) {
    struct Row {
        const char* text;
        const char* href; // nullptr: no address
    } rows[] = {
        {"ws://srv:3000/chat?x=1", "ws://srv:3000/chat?x=1"},
        {"HTTPS://Srv/", "https://srv/"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"localhost:3000/room", "http://localhost:3000/room"},
        {"wss://[::1]:443", "wss://[::1]/"},
        {"http://user:pw@srv:0/p", "http://user:pw@srv:0/p"},
        // An empty authority: the standard skips the slashes to the host.
        {"http:///x", "http://x/"},
        {"https:///x", "https://x/"},
        {"http:///127.0.0.1:9/x", "http://127.0.0.1:9/x"},
        {"http:/127.0.0.1:9/x", "http://127.0.0.1:9/x"},
        {"", nullptr},
        {"mailto:someone", nullptr},
        {"ftp://h/", nullptr},
        {"file:///x", nullptr},
        {"x:y://z", nullptr},
        {"ws://srv:70000/chat", nullptr},
        {"ws://h\t.evil/", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
        std::string why;
        std::optional<Url> url = engine::network::readSocketIOAddress(row.text, &why);
        if (!row.href) {
            EXPECT_FALSE(url) << url->href();
            EXPECT_FALSE(why.empty());
            continue;
        }
        ASSERT_TRUE(url) << why;
        EXPECT_EQ(url->href(), row.href);
    }
}

// The rules read the parsed fields: the host judged is the one host the
// address has, whatever else its text holds.
TEST(AddressRules, UsableAddressesAndThePlainHttpRule) {
    struct Row {
        const char* text;
        bool usable;
        bool mayReach;
    } rows[] = {
        {"http:/evil.test:8080/x://127.0.0.1", true, false},
        {"http://127.0.0.1:8080/x://evil.test", true, true},
        {"http://evil.test#@127.0.0.1/", true, false},
        {"http://127.0.0.1\\@evil.test/", true, true},
        {"http://x.invalid./", false, false},
        {"http://%78.invalid/", false, false},
        {"https://INVALID/", false, false},
        {"http://x.invalid.example/", true, false},
        {"wss://x.invalid/", false, false},
        {"config.json", false, false},
        {"", false, false},
        {"http://exa\tmple.test/", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
        EXPECT_EQ(platform::net::isUsableAddress(row.text), row.usable);
        EXPECT_EQ(platform::net::mayReach(row.text), row.mayReach);
    }
}

} // namespace
