/*
 * Turns a parsed URL into the pieces a WebSocket connection needs. Scheme, host and port are
 * checked in that order, and the first failure gives the reason, if the caller passed a place for
 * it.
 */
#include "platform/net/WebSocketUrl.h"

#include "platform/net/UrlPolicy.h"

namespace platform::net {

bool webSocketUrl(const Url& url, WebSocketUrl* out, std::string* why) {
    if (url.scheme() != "ws" && url.scheme() != "wss") {
        if (why) *why = "not a ws:// or wss:// URL";
        return false;
    }
    std::string reason;
    if (!isUsableAddress(url, &reason) || url.host().empty()) {
        if (why) *why = reason.empty() ? "the address has no host" : reason;
        return false;
    }
    if (url.portOrDefault() == 0) {
        if (why) *why = "port 0 names no server";
        return false;
    }
    // Filled aside and moved out last, so a refused URL leaves *out as it was.
    WebSocketUrl result;
    result.secure = url.scheme() == "wss";
    result.numeric = url.hostKind() == Url::HostKind::IPv4 || url.hostKind() == Url::HostKind::IPv6;
    result.host = url.hostName();
    result.hostHeader = url.hostAndPort();
    result.port = url.portOrDefault();
    result.path = url.pathAndQuery();
    *out = std::move(result);
    return true;
}

} // namespace platform::net
