#pragma once
// Incoming Socket.IO frames taken apart. Every position is checked against
// the text: a frame that does not have the shape of its protocol is dropped,
// with its reason. Any thread.

#include "engine/network/SocketIOPacket.h"

#include <string>
#include <string_view>

namespace engine::network {

struct SocketIOFrame {
    // 0.9: the packet type (0 disconnect ... 8 noop). 1.x: the engine.io
    // packet type (2 ping, 3 pong, 4 message, ...).
    int control = -1;
    // 1.x messages (control 4): the Socket.IO type (0 connect, 1 disconnect,
    // 2 event, 3 ack, 4 error, ...); -1 otherwise.
    int message = -1;
    // The namespace; "/" when the frame names none.
    std::string endpoint = "/";
    // Events: the event name.
    std::string name;
    // 0.9: the data part; for events the args items without the brackets.
    // 1.x ping and pong: the text after the digit. 1.x messages: the text
    // after the endpoint; for events the items after the name without the
    // brackets.
    std::string data;
};

// Splits one frame's text, read up to its first zero byte. False when the
// frame is dropped: why it was is put into *why when given, else logged.
bool splitSocketIOFrame(SocketIOPacket::Version version, std::string_view text, SocketIOFrame& frame,
                        std::string* why = nullptr);

} // namespace engine::network
