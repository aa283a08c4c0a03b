#pragma once
// Outgoing Socket.IO packets of the 0.9 protocol ("type:id:endpoint:data")
// and of the 1.x protocol (an engine.io digit, then a Socket.IO digit),
// written as the text of one WebSocket frame. Any thread; a packet is used by
// one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::network {

class SocketIOPacket {
public:
    enum Version : int32_t { V09x = 0, V10x = 1 };

    // A 0.9 packet or, for V10x, a SocketIOPacketV10x, of the named type
    // ("connect", "event", "heartbeat", ...).
    static std::unique_ptr<SocketIOPacket> createPacketWithType(const std::string& type, Version version);

    // The raw frame that leaves an endpoint: the root endpoint ("/" or empty)
    // closes the connection ("0::", "41"); another leaves only itself
    // ("0::/chat" on 0.9, "41/chat," on 1.x, where a 1.x server ignores the
    // 0.9 form).
    static std::string leaveEndpointFrame(Version version, const std::string& path);

    SocketIOPacket();
    virtual ~SocketIOPacket() = default;

    void setEndpoint(const std::string& endpoint) { _endpoint = endpoint; }
    void setEvent(const std::string& name) { _name = name; }
    void addData(const std::string& item) { _args.push_back(item); }

    // The number that starts the frame.
    virtual int typeAsNumber() const;
    // The data part: 0.9 a message's text or {"name":...,"args":[...]};
    // 1.x [name, args...]. Every item is written as a JSON string.
    virtual std::string stringify() const;
    // The whole frame.
    std::string toString() const;

protected:
    SocketIOPacket(const char* separator, const char* endpointSeparator);
    static int indexOf(const std::vector<std::string>& names, const std::string& name);

    std::string _id;
    std::string _ack;
    std::string _name;
    std::vector<std::string> _args;
    std::string _endpoint;
    std::string _endpointSeparator;
    std::string _type;
    std::string _separator;
    std::vector<std::string> _types;
};

class SocketIOPacketV10x : public SocketIOPacket {
public:
    SocketIOPacketV10x();
    int typeAsNumber() const override;
    std::string stringify() const override;

private:
    std::vector<std::string> _messageTypes;
};

} // namespace engine::network
