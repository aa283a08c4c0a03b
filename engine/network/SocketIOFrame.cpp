/*
 * Takes one received text frame apart into type, namespace, event name and data.
 * splitSocketIOFrame clears the result, reads the leading digit and hands over to split09 or
 * split10, which pass events on to splitEvent09 or splitEvent10. A Drop made from the caller's why
 * goes down with the whole frame text, so a refusal at any depth is reported the same way. A
 * refused frame can leave the result half filled, so use it only after true.
 */
#include "engine/network/SocketIOFrame.h"

#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engine::network {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a dropped frame's reason goes: the caller's string, or the log.
struct Drop {
    std::string* why;
    // Returns false on both branches, so a splitter can report and refuse in one return statement.
    bool operator()(std::string_view text, const std::string& reason) const {
        if (why) {
            *why = reason;
        } else {
            log("Socket.IO frame dropped (%s): %s", reason.c_str(), clipForLog(text).c_str());
        }
        return false;
    }
    // Here text is the whole frame, for the log, while at and length mark the part to parse.
    bool json(std::string_view text, const char* at, size_t length, rapidjson::Document& doc, const char* what) const {
        std::string error;
        if (parseJson(at, length, doc, what, &error)) return true;
        return (*this)(text, error);
    }
};

// 0.9 event data {"name":"e","args":[...]}: the name, and the args items
// written back as compact JSON without the brackets.
bool splitEvent09(std::string_view text, SocketIOFrame& frame, const Drop& dropFrame) {
    rapidjson::Document doc;
    if (!dropFrame.json(text, frame.data.data(), frame.data.size(), doc, "Socket.IO event")) return false;
    // FindMember may be called only on an object, so this check has to come first.
    if (!doc.IsObject()) return dropFrame(text, "event is not an object");
    auto name = doc.FindMember("name");
    if (name == doc.MemberEnd() || !name->value.IsString()) return dropFrame(text, "event without a name");
    frame.name.assign(name->value.GetString(), name->value.GetStringLength());
    std::string items;
    auto args = doc.FindMember("args");
    // Missing args, or args that are not an array, give empty data; the event is still accepted.
    if (args != doc.MemberEnd() && args->value.IsArray()) {
        for (const rapidjson::Value& item : args->value.GetArray()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            item.Accept(writer);
            // An item's JSON is never empty, so empty items means the first one: [1,"x"] becomes
            // 1,"x".
            if (!items.empty()) items += ',';
            items.append(buffer.GetString(), buffer.GetSize());
        }
    }
    frame.data = std::move(items);
    return true;
}

bool split09(std::string_view text, SocketIOFrame& frame, const Drop& dropFrame) {
    // type:id:endpoint[:data]
    size_t first = text.find(':');
    // A type digit alone, such as "2", is a whole frame; its endpoint stays "/".
    if (first == std::string_view::npos) {
        frame.data.clear();
        return true;
    }
    std::string_view rest = text.substr(first + 1);
    // In "5:1+:/chat:{...}" this drops "1+:", leaving the endpoint "/chat" and the data after the
    // next colon. Later colons belong to the data, so JSON survives whole.
    size_t idEnd = rest.find(':');
    if (idEnd != std::string_view::npos) rest.remove_prefix(idEnd + 1);
    size_t endpointEnd = rest.find(':');
    std::string_view endpoint = rest.substr(0, endpointEnd);
    // A frame without the data part carries no data (its endpoint is not it).
    std::string_view data = endpointEnd == std::string_view::npos ? std::string_view() : rest.substr(endpointEnd + 1);
    frame.endpoint = endpoint.empty() ? "/" : std::string(endpoint);
    frame.data.assign(data);
    if (frame.control == 5) return splitEvent09(text, frame, dropFrame);
    return true;
}

// 1.x event payload ["name", items...]: a JSON string first, then the items
// kept as sent.
bool splitEvent10(std::string_view text, std::string_view payload, SocketIOFrame& frame, const Drop& dropFrame) {
    // For ["say",1,{"a":2}] nameStart is 1 and nameEnd 6, so the name is say; the comma is at 6
    // and the last bracket at 16, which leaves 1,{"a":2} as the items.
    size_t i = 0;
    while (i < payload.size() && isDigit(payload[i])) ++i;  // an ack id
    while (i < payload.size() && isSpace(payload[i])) ++i;
    if (i >= payload.size() || payload[i] != '[') return dropFrame(text, "event is not an array");
    ++i;
    while (i < payload.size() && isSpace(payload[i])) ++i;
    if (i >= payload.size() || payload[i] != '"') return dropFrame(text, "event without a name");
    const size_t nameStart = i;
    bool escaped = false;
    for (++i; i < payload.size() && payload[i] != '"'; ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the name. A
        // backslash at the very end moves i past the text, hence the >= test below.
        if (payload[i] == '\\') {
            escaped = true;
            ++i;
        }
    }
    if (i >= payload.size()) return dropFrame(text, "event name not closed");
    const size_t nameEnd = i + 1;  // one past the closing quote
    // Only a name with escapes needs the JSON parser, which gets it with its quotes; others are
    // copied directly.
    if (escaped) {
        rapidjson::Document doc;
        if (!dropFrame.json(text, payload.data() + nameStart, nameEnd - nameStart, doc, "Socket.IO event name"))
            return false;
        if (!doc.IsString()) return dropFrame(text, "event name is not a string");
        frame.name.assign(doc.GetString(), doc.GetStringLength());
    } else {
        frame.name.assign(payload.substr(nameStart + 1, nameEnd - nameStart - 2));
    }
    i = nameEnd;
    while (i < payload.size() && isSpace(payload[i])) ++i;
    if (i < payload.size() && payload[i] == ']') {
        frame.data.clear();
        return true;
    }
    if (i >= payload.size() || payload[i] != ',') return dropFrame(text, "event items malformed");
    // Searching from the end keeps brackets inside the items. In ["a]",1 the only one is at 3,
    // before the comma at 5, so the frame is dropped.
    size_t close = payload.rfind(']');
    if (close == std::string_view::npos || close <= i) return dropFrame(text, "event array not closed");
    std::string_view items = payload.substr(i + 1, close - i - 1);
    while (!items.empty() && isSpace(items.front())) items.remove_prefix(1);
    while (!items.empty() && isSpace(items.back())) items.remove_suffix(1);
    frame.data.assign(items);
    return true;
}

bool split10(std::string_view text, SocketIOFrame& frame, const Drop& dropFrame) {
    std::string_view rest = text.substr(1);
    if (frame.control != 4) {
        frame.data.assign(rest);
        return true;
    }
    if (rest.empty() || !isDigit(rest[0])) return dropFrame(text, "message without a type");
    frame.message = rest[0] - '0';
    std::string_view payload = rest.substr(1);
    // A namespace follows the type directly and ends at the first ','.
    if (!payload.empty() && payload[0] == '/') {
        // "42/chat,[...]" gives "/chat" and the array; "41/chat" has no comma, so all of it is the
        // endpoint and the payload is empty.
        size_t comma = payload.find(',');
        frame.endpoint.assign(payload.substr(0, comma));
        payload = comma == std::string_view::npos ? std::string_view() : payload.substr(comma + 1);
    }
    // Other types keep their payload unparsed, an ack's leading id included.
    if (frame.message == 2) return splitEvent10(text, payload, frame, dropFrame);
    frame.data.assign(payload);
    return true;
}

} // namespace

bool splitSocketIOFrame(SocketIOPacket::Version version, std::string_view text, SocketIOFrame& frame,
                        std::string* why) {
    const Drop dropFrame{why};
    // Clears what an earlier frame left in a reused object, such as its name.
    frame = SocketIOFrame();
    text = text.substr(0, text.find('\0'));
    if (text.empty()) return dropFrame(text, "empty");
    if (!isDigit(text[0])) return dropFrame(text, "no type digit");
    frame.control = text[0] - '0';
    return version == SocketIOPacket::V10x ? split10(text, frame, dropFrame) : split09(text, frame, dropFrame);
}

} // namespace engine::network
