// Our outgoing frames read by the parsers of real socket.io servers
// (tests/peers/sio_decode.js): socket.io 0.9's parser, and engine.io plus
// socket.io-parser of socket.io 1.7.4, 2.5.0 and 4.8.4.
#include "engine/network/SocketIOPacket.h"

#include "tests/support/Peer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>

using engine::network::SocketIOPacket;

namespace {

// Yields a marker text for any other type, so a wrong type fails the EXPECT_EQ that compares it
// instead of tripping rapidjson's assertion in GetString. Passing the length keeps text behind an
// embedded NUL.
std::string str(const rapidjson::Value& v) {
    if (!v.IsString()) return "<not a string>";
    return std::string(v.GetString(), v.GetStringLength());
}

// Decodes frames with the parsers of one server generation.
bool decode(const std::string& version, const std::vector<std::string>& frames, rapidjson::Document& out) {
    // The frames travel to node as one JSON array of strings; the writer escapes the quotes,
    // newlines and backslashes they contain.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const std::string& f : frames) writer.String(f.data(), rapidjson::SizeType(f.size()));
    writer.EndArray();
    const std::string file = testsupport::tempPath("sio_frames_" + version + ".json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // node starts reading the file.
    std::ofstream(file) << buffer.GetString();
    testsupport::Spawned node = testsupport::spawn(testsupport::nodePeer("sio_decode.js", {version, file}));
    std::remove(file.c_str());
    if (node.status != 0) return false;
    out.Parse(node.out.data(), node.out.size());
    // One answer per frame is required because the tests pair answers with frames by index; a
    // shorter array would be read past its end.
    return !out.HasParseError() && out.IsArray() && out.Size() == frames.size();
}

// One event as it goes into a packet and as it must come back out of a server's parser. Both tests
// below use the same table.
struct EventCase {
    const char* endpoint;
    const char* name;
    const char* payload;
};

// The root is given both as "" and as "/". Names and payloads contain what could be taken for
// frame syntax or needs escaping: a quote, a comma, a newline, a tab, a backslash, and UTF-8 of
// two and three bytes. The payload that looks like an object must come back as a string, not
// parsed.
const EventCase kEvents[] = {
    {"", "e", "p"},
    {"/", "e", "p"},
    {"/chat", "e", "p"},
    {"/chat", "e", R"({"a":[1,"x"]})"},
    {"", "a\"b", ""},
    {"/chat", "with,comma", "line\nbreak\ttab"},
    {"", "caf\xc3\xa9", "back\\slash \xe2\x82\xac"},
    {"/chat", "message", "s"},
};

class SocketIOParserOracle : public testing::TestWithParam<const char*> {};

// All frames are built first and decoded in one run, then one index walks the answers: eight
// events, then four control frames. A frame added to the first half needs its check at the same
// position in the second.
TEST_P(SocketIOParserOracle, OneXFramesDecode) {
    const std::string version = GetParam();
    std::vector<std::string> frames;
    for (const EventCase& c : kEvents) {
        auto packet = SocketIOPacket::createPacketWithType("event", SocketIOPacket::V10x);
        packet->setEndpoint(c.endpoint);
        packet->setEvent(c.name);
        packet->addData(c.payload);
        frames.push_back(packet->toString());
    }
    auto join = SocketIOPacket::createPacketWithType("connect", SocketIOPacket::V10x);
    join->setEndpoint("/chat");
    frames.push_back(join->toString());
    frames.push_back(SocketIOPacket::leaveEndpointFrame(SocketIOPacket::V10x, "/chat"));
    frames.push_back(SocketIOPacket::leaveEndpointFrame(SocketIOPacket::V10x, "/"));
    frames.push_back(SocketIOPacket::createPacketWithType("heartbeat", SocketIOPacket::V10x)->toString());

    rapidjson::Document decoded;
    ASSERT_TRUE(decode(version, frames, decoded)) << "node or the peers' packages are missing";
    size_t i = 0;
    for (const EventCase& c : kEvents) {
        SCOPED_TRACE(frames[i]);
        const rapidjson::Value& d = decoded[rapidjson::SizeType(i++)];
        // The streamed text is evaluated only if the assertion fails, so "error" is not looked up
        // in an answer that lacks it.
        ASSERT_FALSE(d.HasMember("error")) << str(d["error"]);
        EXPECT_EQ(str(d["eio"]), "message");
        // 2 is EVENT in the socket.io protocol; in the control table below, 0 is CONNECT and 1 is
        // DISCONNECT.
        EXPECT_EQ(d["type"].GetInt(), 2);
        const std::string nsp = c.endpoint[0] ? c.endpoint : "/";
        EXPECT_EQ(str(d["nsp"]), nsp);
        ASSERT_TRUE(d["data"].IsArray());
        // Name and argument share one array: event "e" with payload "p" arrives as ["e","p"].
        ASSERT_EQ(d["data"].Size(), 2u);
        EXPECT_EQ(str(d["data"][0]), c.name);
        EXPECT_EQ(str(d["data"][1]), c.payload);
    }
    struct Control {
        const char* eio;
        int type;  // -1: not a message
        const char* nsp;
    };
    // Same order as the frames pushed after the events. The heartbeat is a bare engine.io ping
    // without a socket.io packet inside, so its -1 skips the checks of type and namespace.
    const Control controls[] = {{"message", 0, "/chat"}, {"message", 1, "/chat"}, {"message", 1, "/"}, {"ping", -1, ""}};
    for (const Control& c : controls) {
        SCOPED_TRACE(frames[i]);
        const rapidjson::Value& d = decoded[rapidjson::SizeType(i++)];
        ASSERT_FALSE(d.HasMember("error")) << str(d["error"]);
        EXPECT_EQ(str(d["eio"]), c.eio);
        if (c.type >= 0) {
            EXPECT_EQ(d["type"].GetInt(), c.type);
            EXPECT_EQ(str(d["nsp"]), c.nsp);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SocketIOParserOracle, testing::Values("1", "2", "4"));

TEST(SocketIOParserOracle09, FramesDecode) {
    std::vector<std::string> frames;
    for (const EventCase& c : kEvents) {
        auto packet = SocketIOPacket::createPacketWithType("event", SocketIOPacket::V09x);
        packet->setEndpoint(c.endpoint);
        packet->setEvent(c.name);
        packet->addData(c.payload);
        frames.push_back(packet->toString());
    }
    auto message = SocketIOPacket::createPacketWithType("message", SocketIOPacket::V09x);
    message->setEndpoint("/chat");
    // Colons separate the fields of a 0.9 frame, so the ones in this text must stay in the data
    // and not be read as further fields.
    message->addData("s:with:colons");
    frames.push_back(message->toString());
    auto join = SocketIOPacket::createPacketWithType("connect", SocketIOPacket::V09x);
    join->setEndpoint("/chat");
    frames.push_back(join->toString());
    frames.push_back(SocketIOPacket::leaveEndpointFrame(SocketIOPacket::V09x, "/chat"));
    frames.push_back(SocketIOPacket::createPacketWithType("heartbeat", SocketIOPacket::V09x)->toString());

    rapidjson::Document decoded;
    ASSERT_TRUE(decode("0.9", frames, decoded)) << "node or the peers' packages are missing";
    size_t i = 0;
    for (const EventCase& c : kEvents) {
        SCOPED_TRACE(frames[i]);
        const rapidjson::Value& d = decoded[rapidjson::SizeType(i++)];
        EXPECT_EQ(str(d["type"]), "event");
        // The 0.9 parser reports the root as an empty endpoint, so "/" is expected back as "", the
        // reverse of the 1.x test, where "" becomes "/".
        EXPECT_EQ(str(d["endpoint"]), std::string(c.endpoint) == "/" ? "" : c.endpoint);
        EXPECT_EQ(str(d["name"]), c.name);
        ASSERT_TRUE(d["args"].IsArray());
        // The name has its own field here, which leaves one argument where the 1.x array holds two
        // entries.
        ASSERT_EQ(d["args"].Size(), 1u);
        EXPECT_EQ(str(d["args"][0]), c.payload);
    }
    const rapidjson::Value& m = decoded[rapidjson::SizeType(i++)];
    EXPECT_EQ(str(m["type"]), "message");
    EXPECT_EQ(str(m["endpoint"]), "/chat");
    EXPECT_EQ(str(m["data"]), "s:with:colons");
    const char* controls[][2] = {{"connect", "/chat"}, {"disconnect", "/chat"}, {"heartbeat", ""}};
    for (auto& c : controls) {
        const rapidjson::Value& d = decoded[rapidjson::SizeType(i++)];
        EXPECT_EQ(str(d["type"]), c[0]);
        EXPECT_EQ(str(d["endpoint"]), c[1]);
    }
}

} // namespace
