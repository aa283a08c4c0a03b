#pragma once
// What a WebSocket connection takes from its parsed address. Any thread.

#include "platform/net/Url.h"

#include <string>

namespace platform::net {

// What a connection needs of its parsed ws:// or wss:// address (Url.h):
// false, with the reason, for another scheme, a host that may not be
// reached (UrlPolicy.h) or port 0.
struct WebSocketUrl {
    bool secure = false;
    bool numeric = false; // an IPv4 or IPv6 address: nothing to look up, no SNI
    std::string host;     // the name or address, without IPv6's brackets
    std::string hostHeader; // the host as serialized, and a port that is not the default
    int port = 0;
    // Starts with '/', with the query, as the parser encoded them: nothing
    // in it can break the request line.
    std::string path;
};
bool webSocketUrl(const Url& url, WebSocketUrl* out, std::string* why);

} // namespace platform::net
