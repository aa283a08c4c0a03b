/*
 * Builds outgoing frames as text for both protocols. A packet made by createPacketWithType is
 * written by the one toString, which gets the type number and the body from the virtual-style pair
 * typeAsNumber and stringify. The separators chosen at construction make the rest of the
 * difference: colons for 0.9, and for 1.x nothing but a comma after the endpoint.
 */
#include "engine/network/SocketIOPacket.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <new>

namespace engine::network {

namespace {

// The position is the number sent, so the order must not change: "event" is 5.
const std::vector<std::string>& typeNames09() {
    static const std::vector<std::string> names = {
        "disconnect", "connect", "heartbeat", "message", "json", "event", "ack", "error", "noop"};
    return names;
}

void writeString(rapidjson::Writer<rapidjson::StringBuffer>& writer, const std::string& text) {
    // Passing the size keeps zero bytes inside the text; the writer adds quotes and escapes.
    writer.String(text.data(), rapidjson::SizeType(text.size()));
}

} // namespace

std::unique_ptr<SocketIOPacket> SocketIOPacket::createPacketWithType(const std::string& type, Version version) {
    std::unique_ptr<SocketIOPacket> packet;
    // If the object cannot be allocated the result is null, so callers have to check it.
    if (version == V10x)
        packet.reset(new (std::nothrow) SocketIOPacketV10x);
    else
        packet.reset(new (std::nothrow) SocketIOPacket);
    if (packet) packet->_type = type;
    return packet;
}

// toString leaves the endpoint out of a disconnect, so this frame is put together here: "/chat"
// gives "41/chat," or "0::/chat".
std::string SocketIOPacket::leaveEndpointFrame(Version version, const std::string& path) {
    const bool root = path.empty() || path == "/";
    if (version == V10x) return root ? "41" : "41" + path + ",";
    return root ? "0::" : "0::" + path;
}

SocketIOPacket::SocketIOPacket() : SocketIOPacket(":", "") {}

SocketIOPacket::SocketIOPacket(const char* separator, const char* endpointSeparator)
    : _endpointSeparator(endpointSeparator), _separator(separator), _types(typeNames09()) {}

int SocketIOPacket::indexOf(const std::vector<std::string>& names, const std::string& name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

int SocketIOPacket::typeAsNumber() const {
    int index = indexOf(_types, _type);
    return index < 0 ? 0 : index;
}

std::string SocketIOPacket::stringify() const {
    // A message sends its first argument as it is, without JSON quoting.
    if (_type == "message") return _args.empty() ? std::string() : _args.front();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writeString(writer, _name);
    writer.Key("args");
    writer.StartArray();
    // Arguments go out as JSON strings, so 1 arrives as "1".
    for (const std::string& item : _args) writeString(writer, item);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string SocketIOPacket::toString() const {
    const std::string id = _ack == "data" ? _id + "+" : _id;
    std::string frame = std::to_string(typeAsNumber());
    frame += _separator;
    if (_type != "ack") frame += id;
    frame += _separator;
    const bool bareType = _type == "ack" || _type == "heartbeat" || _type == "disconnect";
    // The root endpoint is not written. With an empty id, the message "hi" is "3:::hi" at the root
    // and "3::/chat:hi" in "/chat".
    if (!_endpoint.empty() && _endpoint != "/" && !bareType) frame += _endpoint + _endpointSeparator;
    frame += _separator;
    if (!_args.empty()) {
        if (_type == "ack") frame += id + "+";
        frame += stringify();
    }
    return frame;
}

SocketIOPacketV10x::SocketIOPacketV10x()
    : SocketIOPacket("", ","),
      _messageTypes{"connect", "disconnect", "event", "ack", "error", "binarevent", "binaryack"} {
    for (const char* name : {"disconnected", "connected", "heartbeat", "pong", "message", "upgrade", "noop"})
        _types.push_back(name);
}

int SocketIOPacketV10x::typeAsNumber() const {
    // Searched first because "event" is in both lists: here it gives 40 + 2 = 42, not 5.
    int message = indexOf(_messageTypes, _type);
    if (message >= 0) return 40 + message;
    int index = indexOf(_types, _type);
    return index < 0 ? int(_types.size()) : index;
}

// The name is the array's first item, so event say with argument x to "/chat" is sent as
// 42/chat,["say","x"].
std::string SocketIOPacketV10x::stringify() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    writeString(writer, _name);
    for (const std::string& item : _args) writeString(writer, item);
    writer.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace engine::network
