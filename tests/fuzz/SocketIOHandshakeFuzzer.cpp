// libFuzzer target: the reading of the Socket.IO handshake's answer, under
// ASan and UBSan. Whatever the bytes, an accepted answer gives a session id
// fit for the transport's URL and a finite heartbeat; and an answer written
// in either form from the input's own session id and interval reads back
// the same.
#include "engine/network/SocketIOHandshake.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

using engine::network::SocketIOHandshake;
using engine::network::SocketIOPacket;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

namespace {

bool fitsUrl(const std::string& sid) {
    for (char c : sid) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == '~';
        if (!ok) return false;
    }
    return !sid.empty();
}

void check(const std::string& answer) {
    SocketIOHandshake handshake;
    std::string why;
    if (!engine::network::readSocketIOHandshake(answer, handshake, why)) {
        if (why.empty()) __builtin_trap();
        return;
    }
    if (!fitsUrl(handshake.sid) || !std::isfinite(handshake.heartbeatSeconds) || handshake.heartbeatSeconds < 0)
        __builtin_trap();
    if (handshake.version == SocketIOPacket::V09x && !handshake.pending.empty()) __builtin_trap();
}

// The input's bytes as a session id of the allowed characters, and a number.
void roundTrip(const uint8_t* data, size_t size) {
    static const char kAllowed[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~";
    std::string sid;
    unsigned interval = 0;
    for (size_t i = 0; i < size; ++i) {
        sid += kAllowed[data[i] % (sizeof kAllowed - 1)];
        interval = interval * 31 + data[i];
    }
    if (sid.empty() || sid.size() > 256) return;
    interval %= 100000;

    SocketIOHandshake handshake;
    std::string why;
    const std::string old = sid + ":" + std::to_string(interval % 1000) + ":" + std::to_string(interval % 100) +
                            ":websocket,xhr-polling";
    if (!engine::network::readSocketIOHandshake(old, handshake, why) || handshake.version != SocketIOPacket::V09x ||
        handshake.sid != sid || handshake.heartbeatSeconds != float(interval % 100))
        __builtin_trap();

    const std::string open = "0{\"sid\":\"" + sid + "\",\"upgrades\":[\"websocket\"],\"pingInterval\":" +
                             std::to_string(interval + 1) + ",\"pingTimeout\":5000}";
    const std::string payload = std::to_string(open.size()) + ":" + open + "2:40";
    if (!engine::network::readSocketIOHandshake(payload, handshake, why) || handshake.version != SocketIOPacket::V10x ||
        handshake.sid != sid || handshake.heartbeatSeconds != float((interval + 1) / 1000.0) ||
        handshake.pending.size() != 1 || handshake.pending[0] != "40")
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        roundTrip(data + 1, size - 1);
    } else {
        check(text);
    }
    return 0;
}
