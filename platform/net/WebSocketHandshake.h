#pragma once
// The client's side of the WebSocket opening handshake (RFC 6455 4.1): the
// upgrade request, and the check of the server's answer before any frame
// is read. Plain functions of their arguments; any thread.

#include <string>
#include <vector>

namespace platform::net {

// A fresh Sec-WebSocket-Key: 16 random bytes in Base64.
std::string newWebSocketKey();

// The upgrade request. hostHeader is the Host header's value (with the port
// when it is not the scheme's), which the Origin header names too, with
// http:// or https://; protocols may be empty.
std::string webSocketUpgradeRequest(const std::string& path, const std::string& hostHeader, bool secure,
                                    const std::vector<std::string>& protocols, const std::string& key);

// Whether the answer's head (status line and header lines, up to and
// including the blank line) accepts the upgrade for key: status 101,
// "Upgrade: websocket", "Connection" naming upgrade, the right
// Sec-WebSocket-Accept, a sub-protocol among those offered (or none) and no
// extension (none is offered); Upgrade, Sec-WebSocket-Accept and
// Sec-WebSocket-Protocol at most once each (a second one, right or wrong,
// makes the answer say two things). On success *protocol is the server's choice
// (empty for none); on failure *why says what was wrong.
bool checkWebSocketAnswer(const std::string& head, const std::string& key, const std::vector<std::string>& protocols,
                          std::string* protocol, std::string* why);

// The most bytes an answer's head may take.
constexpr size_t kMaxWebSocketAnswerHead = 16 * 1024;

} // namespace platform::net
