// The client's check of a server's answer to the upgrade, with the key and
// accept value of RFC 6455's own example (1.3), and the request it sends.

#include "platform/net/WebSocketHandshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::net::checkWebSocketAnswer;

namespace {

// Stands for the key the client sent: each table row is checked against it, and the request test
// expects it back unchanged in the Sec-WebSocket-Key line.
const std::string kKey = "dGhlIHNhbXBsZSBub25jZQ==";
// Belongs to kKey: a server derives the accept value from the key, so changing one without the
// other makes the accepted rows fail. It must stay above kGood, which is built from it when the
// file's constants are initialised in order.
const std::string kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

// Adds the line end of the status line and the blank line that closes the head, nothing between
// fields. So headers must be empty or end in its own CRLF; without it the last field would run
// into the closing line end and the blank line would be missing.
std::string answer(const std::string& statusLine, const std::string& headers) {
    return statusLine + "\r\n" + headers + "\r\n";
}

// The three fields an upgrade needs, once each and ending in CRLF, so that a row can append a
// field directly. Appending a name already here makes a duplicate: a second Upgrade is refused, a
// second Connection is not.
const std::string kGood = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + kAccept + "\r\n";

TEST(WebSocketHandshake, AnswersTable) {
    struct Case {
        const char* name;
        std::string head;
        // The sub-protocols the client asked for; when empty, a server that names one is refused.
        std::vector<std::string> offered;
        bool accepted;
        std::string protocol; // when accepted; else the start of why
    };
    // Near misses matter here: 1010 begins with 101, and the wrong accept value is the right one
    // with an x in front, so comparing only a prefix or searching for the value inside the field
    // would let them through.
    const std::vector<Case> cases = {
        {"the example's answer", answer("HTTP/1.1 101 Switching Protocols", kGood), {}, true, ""},
        {"names in any case, a list in Connection, no reason phrase",
         answer("HTTP/1.1 101", "upgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\nsec-websocket-accept: " + kAccept + "\r\n"),
         {}, true, ""},
        {"the protocol chosen among those offered",
         answer("HTTP/1.1 101 OK", kGood + "Sec-WebSocket-Protocol: chat\r\n"), {"superchat", "chat"}, true, "chat"},
        {"a protocol nobody offered", answer("HTTP/1.1 101 OK", kGood + "Sec-WebSocket-Protocol: chat\r\n"), {}, false,
         "the server chose a sub-protocol nobody offered"},
        {"an extension nobody asked for",
         answer("HTTP/1.1 101 OK", kGood + "Sec-WebSocket-Extensions: permessage-deflate\r\n"), {}, false,
         "the server named an extension"},
        {"not 101", answer("HTTP/1.1 404 Not Found", "Content-Length: 0\r\n"), {}, false, "the server answered 404"},
        {"1010 is not 101", answer("HTTP/1.1 1010 X", kGood), {}, false, "the server answered 1010"},
        {"not HTTP", answer("SSH-2.0-OpenSSH", ""), {}, false, "the server's answer is not HTTP"},
        {"no Upgrade", answer("HTTP/1.1 101 OK", "Connection: Upgrade\r\nSec-WebSocket-Accept: " + kAccept + "\r\n"), {},
         false, "the answer does not upgrade"},
        {"no Connection: upgrade",
         answer("HTTP/1.1 101 OK", "Upgrade: websocket\r\nConnection: keep-alive\r\nSec-WebSocket-Accept: " + kAccept + "\r\n"),
         {}, false, "the answer does not upgrade"},
        {"a wrong accept value",
         answer("HTTP/1.1 101 OK", "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: x" + kAccept + "\r\n"),
         {}, false, "the answer's Sec-WebSocket-Accept is wrong"},
        {"no accept value", answer("HTTP/1.1 101 OK", "Upgrade: websocket\r\nConnection: Upgrade\r\n"), {}, false,
         "the answer's Sec-WebSocket-Accept is wrong"},
        {"a header line without a colon", answer("HTTP/1.1 101 OK", kGood + "garbage\r\n"), {}, false,
         "a header line of the answer without a colon"},
        // Fields an answer holds once: a second one makes it say two things,
        // even when one of them is right.
        {"a wrong accept value, then the right one",
         answer("HTTP/1.1 101 OK", "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: x" + kAccept +
                                       "\r\nSec-WebSocket-Accept: " + kAccept + "\r\n"),
         {}, false, "the answer holds 2 Sec-WebSocket-Accept fields"},
        {"the right accept value twice", answer("HTTP/1.1 101 OK", kGood + "Sec-WebSocket-Accept: " + kAccept + "\r\n"), {},
         false, "the answer holds 2 Sec-WebSocket-Accept fields"},
        {"two protocols, both offered",
         answer("HTTP/1.1 101 OK", kGood + "Sec-WebSocket-Protocol: chat\r\nSec-WebSocket-Protocol: superchat\r\n"),
         {"superchat", "chat"}, false, "the answer holds 2 Sec-WebSocket-Protocol fields"},
        {"another protocol's Upgrade first",
         answer("HTTP/1.1 101 OK", "Upgrade: h2c\r\n" + kGood), {}, false, "the answer holds 2 Upgrade fields"},
        {"Upgrade twice", answer("HTTP/1.1 101 OK", kGood + "Upgrade: websocket\r\n"), {}, false,
         "the answer holds 2 Upgrade fields"},
        {"Connection twice (a list may be split)", answer("HTTP/1.1 101 OK", kGood + "Connection: keep-alive\r\n"), {}, true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a value no row expects, so an accepted answer without a sub-protocol passes
        // only if the check itself cleared the string.
        std::string protocol = "unset", why;
        const bool accepted = checkWebSocketAnswer(c.head, kKey, c.offered, &protocol, &why);
        EXPECT_EQ(accepted, c.accepted) << why;
        // Branches on what the row expects, not on the result, because that decides whether
        // c.protocol holds a protocol or a reason.
        if (c.accepted) {
            EXPECT_EQ(protocol, c.protocol);
        } else {
            // Compares only as many characters as the row gives, so the reason may go on after
            // them. An empty expectation would match any reason, so a refused row must state one.
            EXPECT_EQ(why.compare(0, c.protocol.size(), c.protocol), 0) << why;
        }
    }
}

TEST(WebSocketHandshake, RequestAndKey) {
    const std::string key = platform::net::newWebSocketKey();
    // Five groups of three bytes and one byte left over make six groups of four characters,
    // padding included.
    EXPECT_EQ(key.size(), 24u); // 16 bytes in Base64
    // Each connection needs a fresh key, so two calls in a row must differ.
    EXPECT_NE(key, platform::net::newWebSocketKey());
    // The whole text is compared, so field order, spelling and line ends all count. Passing true
    // gives the https origin, the port appears in both Host and Origin, and the two protocols
    // share one field. The fixed kKey keeps the expected text constant.
    EXPECT_EQ(platform::net::webSocketUpgradeRequest("/chat?x=1", "example.com:8080", true, {"a", "b"}, kKey),
              "GET /chat?x=1 HTTP/1.1\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nHost: example.com:8080\r\n"
              "Origin: https://example.com:8080\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: " + kKey + "\r\nSec-WebSocket-Protocol: a, b\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

} // namespace
