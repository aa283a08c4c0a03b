#pragma once
// The answer to the Socket.IO handshake request, read. Two forms are
// understood:
//   0.9: "<sid>:<heartbeat timeout>:<close timeout>:<transports>", the two
//        timeouts whole seconds or empty, the transports a list of names
//        ("websocket,xhr-polling");
//   1.x: an engine.io polling payload ("<length>:<packet>" repeated, lengths
//        in UTF-16 units) whose first packet is the open packet "0{...}",
//        or that open packet alone; its JSON object names the session id
//        ("sid", a string) and the ping interval ("pingInterval", ms).
// Anything else is refused: a broken 1.x answer is not read as a 0.9 one.
// Any thread.

#include "engine/network/SocketIOPacket.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::network {

struct SocketIOHandshake {
    SocketIOPacket::Version version = SocketIOPacket::V09x;
    // Only the characters [A-Za-z0-9._~-] (it goes into the transport's URL).
    std::string sid;
    // 0.9: the answer's second number (as 0.9 clients read it); 1.x: the
    // ping interval. 0 when not given.
    float heartbeatSeconds = 0;
    // 1.x: the packets of the payload after the open packet.
    std::vector<std::string> pending;
};

// False, with why set, when the answer has neither form (or an unusable
// session id).
bool readSocketIOHandshake(std::string_view answer, SocketIOHandshake& out, std::string& why);

} // namespace engine::network
