/*
 * Reads the server's handshake answer into a protocol version, session id, heartbeat time and any
 * packets that came along. readSocketIOHandshake tries the strict read09 first and falls back to
 * read10, which unpacks a polling payload with splitPayload or takes the text as a single open
 * packet. Both forms then pass the same session id check. On failure the result is back at its
 * defaults.
 */
#include "engine/network/SocketIOHandshake.h"

#include "engine/foundation/Json.h"

#include <algorithm>

namespace engine::network {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Session ids go into the transport's URL as they are.
bool isSessionId(std::string_view sid) {
    // An empty id is refused here for both protocols; read09 itself lets one through.
    if (sid.empty() || sid.size() > 256) return false;
    for (char c : sid) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '_' ||
                        c == '.' || c == '~';
        if (!ok) return false;
    }
    return true;
}

// The UTF-8 bytes of the first `units` UTF-16 code units of text (engine.io
// 3 counts a packet's length in those); npos when the text is shorter.
size_t bytesForUtf16Units(std::string_view text, size_t units) {
    size_t i = 0;
    while (units > 0) {
        if (i >= text.size()) return std::string_view::npos;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Reads the sequence length from the lead byte; a byte that cannot lead counts as one byte
        // and one unit.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // Four-byte characters are surrogate pairs in UTF-16: 3 units of "é😀" are 2 + 4 = 6 bytes.
        const size_t cost = length == 4 ? 2 : 1;
        // The length would end in the middle of a surrogate pair.
        if (cost > units) return std::string_view::npos;
        units -= cost;
        i += length;
    }
    // A sequence cut off at the end of the text can carry i past it.
    return i <= text.size() ? i : std::string_view::npos;
}

// An engine.io 3 polling payload, "<length>:<packet>" repeated, read whole;
// false when the text is not one.
bool splitPayload(std::string_view payload, std::vector<std::string>& packets) {
    size_t i = 0;
    while (i < payload.size()) {
        const size_t colon = payload.find(':', i);
        // Nine digits at most keep units below 1000000000, so the sum cannot overflow. "3:0{}2:40"
        // splits into "0{}" and "40".
        if (colon == std::string_view::npos || colon == i || colon - i > 9) return false;
        size_t units = 0;
        for (size_t k = i; k < colon; ++k) {
            if (!isDigit(payload[k])) return false;
            units = units * 10 + size_t(payload[k] - '0');
        }
        const size_t bytes = bytesForUtf16Units(payload.substr(colon + 1), units);
        if (bytes == std::string_view::npos) return false;
        packets.emplace_back(payload.substr(colon + 1, bytes));
        i = colon + 1 + bytes;
    }
    return !packets.empty();
}

bool read10(std::string_view answer, SocketIOHandshake& out, std::string& why) {
    std::string_view open;
    if (splitPayload(answer, out.pending)) {
        if (out.pending.front().empty() || out.pending.front()[0] != '0') {
            why = "the first packet is not the open packet";
            return false;
        }
        // A view into pending's first string, which must therefore stay in place until the JSON is
        // parsed.
        open = std::string_view(out.pending.front()).substr(1);
    } else {
        // splitPayload may have stored packets before it failed.
        out.pending.clear();
        if (answer.empty() || answer[0] != '0') {
            why = "neither a 0.9 answer nor an engine.io payload";
            return false;
        }
        open = answer.substr(1); // the open packet alone
    }
    rapidjson::Document doc;
    if (!parseJson(open.data(), open.size(), doc, "the open packet", &why)) return false;
    if (!doc.IsObject()) {
        why = "the open packet is not a JSON object";
        return false;
    }
    auto sid = doc.FindMember("sid");
    if (sid == doc.MemberEnd() || !sid->value.IsString()) {
        why = "the open packet names no session id";
        return false;
    }
    out.sid.assign(sid->value.GetString(), sid->value.GetStringLength());
    auto interval = doc.FindMember("pingInterval");
    // 25000 becomes 25 seconds. An interval that is missing, not a number, not positive, or a day
    // or longer leaves 0.
    if (interval != doc.MemberEnd() && interval->value.IsNumber() && interval->value.GetDouble() > 0 &&
        interval->value.GetDouble() < 86400000.0)
        out.heartbeatSeconds = float(interval->value.GetDouble() / 1000.0);
    // The caller gets just the packets after the open one; a bare open packet left none.
    if (!out.pending.empty()) out.pending.erase(out.pending.begin());
    out.version = SocketIOPacket::V10x;
    return true;
}

// "<sid>:<heartbeat>:<close>:<transports>"; the fields checked one by one.
bool read09(std::string_view answer, SocketIOHandshake& out) {
    std::string_view fields[4];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t colon = answer.find(':', at);
        if (colon == std::string_view::npos) return false;
        fields[i] = answer.substr(at, colon - at);
        at = colon + 1;
    }
    fields[3] = answer.substr(at);
    for (int i = 1; i <= 2; ++i) {
        // Up to nine digits fit an int. An empty field passes and counts as 0 seconds.
        if (fields[i].size() > 9) return false;
        for (char c : fields[i])
            if (!isDigit(c)) return false;
    }
    if (fields[3].empty()) return false;
    // A 1.x payload such as 97:0{"sid":... has already failed the digit check on its second field.
    for (char c : fields[3]) {
        if (!((c >= 'a' && c <= 'z') || c == '-' || c == ',')) return false;
    }
    // Nothing is written to out before all checks have passed, so read10 starts from a clean
    // result. "abc:60:25:websocket" gives 25 seconds, capped at one day.
    out.version = SocketIOPacket::V09x;
    out.sid.assign(fields[0]);
    int seconds = 0;
    for (char c : fields[2]) seconds = seconds * 10 + (c - '0');
    out.heartbeatSeconds = float(std::min(seconds, 86400));
    return true;
}

} // namespace

bool readSocketIOHandshake(std::string_view answer, SocketIOHandshake& out, std::string& why) {
    out = SocketIOHandshake();
    // The order matters: why is filled by read10, the last form tried.
    const bool ok = read09(answer, out) || read10(answer, out, why);
    if (!ok) {
        out = SocketIOHandshake();
        return false;
    }
    if (!isSessionId(out.sid)) {
        why = "unusable session id";
        out = SocketIOHandshake();
        return false;
    }
    return true;
}

} // namespace engine::network
