// libFuzzer target: Socket.IO frame splitting (both protocols), URL parsing,
// and the round trip of an event through our own frame writer and splitter,
// under ASan and UBSan. The first byte picks the case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/network/SocketIOFrame.h"
#include "engine/network/SocketIOPacket.h"
#include "engine/network/SocketIO.h"

using engine::network::SocketIOFrame;
using engine::network::SocketIOPacket;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Dropped frames log a line each; keep the fuzzer's own output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

volatile size_t sink;

namespace {

// An event written by our packet must split back into its name and its one
// payload item (as a JSON string).
void roundTrip(SocketIOPacket::Version version, const std::string& text) {
    size_t cut = text.find('\x01');
    std::string name = text.substr(0, cut);
    std::string payload = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    auto packet = SocketIOPacket::createPacketWithType("event", version);
    packet->setEndpoint("/chat");
    packet->setEvent(name);
    packet->addData(payload);
    SocketIOFrame frame;
    if (!engine::network::splitSocketIOFrame(version, packet->toString(), frame)) __builtin_trap();
    auto item = SocketIOPacket::createPacketWithType("event", SocketIOPacket::V10x);
    item->setEvent(payload);
    // ["<payload>"] written by the same writer: the item is what sits inside.
    std::string quoted = item->stringify();
    quoted = quoted.substr(1, quoted.size() - 2);
    if (frame.endpoint != "/chat" || frame.name != name || frame.data != quoted) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    SocketIOFrame frame;
    switch (data[0] % 5) {
    case 0:
        engine::network::splitSocketIOFrame(SocketIOPacket::V09x, text, frame);
        sink = frame.name.size() + frame.data.size() + frame.endpoint.size();
        break;
    case 1:
        engine::network::splitSocketIOFrame(SocketIOPacket::V10x, text, frame);
        sink = frame.name.size() + frame.data.size() + frame.endpoint.size();
        break;
    case 2: {
        auto address = engine::network::readSocketIOAddress(text);
        sink = address ? address->href().size() : 0;
        break;
    }
    case 3:
        roundTrip(SocketIOPacket::V10x, text);
        break;
    case 4:
        roundTrip(SocketIOPacket::V09x, text);
        break;
    }
    return 0;
}
