/*
 * Checks the text frames of Socket.IO 0.9 and 1.x in both directions, with no server or socket.
 * For sending, packets are made by type name, filled through setters and compared with the exact
 * frame text; type numbers and the frames that leave a namespace are checked on their own. For
 * receiving, splitSocketIOFrame takes raw text and either rejects it or fills a SocketIOFrame,
 * whose fields are then compared. Both directions are driven by tables, and each row works on a
 * fresh packet or frame, so rows do not depend on each other.
 */
#include "engine/network/SocketIOFrame.h"
#include "engine/network/SocketIOPacket.h"

#include <gtest/gtest.h>

using engine::network::SocketIOFrame;
using engine::network::SocketIOPacket;
using engine::network::splitSocketIOFrame;

namespace {

constexpr auto V09 = SocketIOPacket::V09x;
constexpr auto V10 = SocketIOPacket::V10x;

struct OutgoingCase {
    SocketIOPacket::Version version;
    const char* type;
    // Both "" and "/" stand for the default namespace: with either, a 1.x event "e" comes out as
    // 42["e","p"].
    const char* endpoint;
    const char* name;
    const char* data;  // null: no data item
    const char* frame;
};

// The same event differs by version. For /chat, "e" and "p", 1.x writes 42, then "/chat,", then
// one array that starts with the name; 0.9 writes "5::/chat:" and an object with separate name and
// args.
TEST(SocketIOPacket, OutgoingFrames) {
    const OutgoingCase cases[] = {
        {V09, "heartbeat", "", "", nullptr, "2:::"},
        {V10, "heartbeat", "", "", nullptr, "2"},
        {V09, "connect", "/chat", "", nullptr, "1::/chat:"},
        {V10, "connect", "/chat", "", nullptr, "40/chat,"},
        {V09, "message", "/", "", "s", "3:::s"},
        {V09, "message", "/chat", "", "s", "3::/chat:s"},
        // 1.x has no message packet: a message is the event "message".
        {V10, "event", "", "message", "s", R"(42["message","s"])"},
        {V10, "event", "/chat", "message", "s", R"(42/chat,["message","s"])"},
        {V09, "event", "", "e", "p", R"(5:::{"name":"e","args":["p"]})"},
        {V09, "event", "/chat", "e", "p", R"(5::/chat:{"name":"e","args":["p"]})"},
        {V10, "event", "", "e", "p", R"(42["e","p"])"},
        {V10, "event", "/chat", "e", "p", R"(42/chat,["e","p"])"},
        // "/" is never written into a frame.
        {V10, "event", "/", "e", "p", R"(42["e","p"])"},
        // JSON text in a payload travels as a JSON string.
        {V10, "event", "", "e", R"({"a":1})", R"(42["e","{\"a\":1}"])"},
        {V09, "event", "", "e", R"({"a":"x"})", R"(5:::{"name":"e","args":["{\"a\":\"x\"}"]})"},
        {V10, "event", "", "e", "", R"(42["e",""])"},
    };
    for (const OutgoingCase& c : cases) {
        SCOPED_TRACE(c.frame);
        auto packet = SocketIOPacket::createPacketWithType(c.type, c.version);
        // Stops the whole test on null, since the lines below dereference the packet.
        ASSERT_TRUE(packet);
        packet->setEndpoint(c.endpoint);
        packet->setEvent(c.name);
        // Null and "" are different cases: null adds no item, while "" must still appear as an
        // empty string, as in 42["e",""].
        if (c.data) packet->addData(c.data);
        EXPECT_EQ(packet->toString(), c.frame);
    }
}

TEST(SocketIOPacket, TypeNumbers) {
    EXPECT_EQ(SocketIOPacket::createPacketWithType("noop", V09)->typeAsNumber(), 8);
    // An unknown type name still yields a packet, not null; its number is 0 on 0.9 and 16 on 1.x.
    EXPECT_EQ(SocketIOPacket::createPacketWithType("bogus", V09)->typeAsNumber(), 0);
    // Two digits in one number: 4 for an engine.io message, then 4 for a socket.io error, the same
    // prefix as the incoming 44/chat frame below.
    EXPECT_EQ(SocketIOPacket::createPacketWithType("error", V10)->typeAsNumber(), 44);
    EXPECT_EQ(SocketIOPacket::createPacketWithType("binaryack", V10)->typeAsNumber(), 46);
    EXPECT_EQ(SocketIOPacket::createPacketWithType("upgrade", V10)->typeAsNumber(), 14);
    EXPECT_EQ(SocketIOPacket::createPacketWithType("bogus", V10)->typeAsNumber(), 16);
}

// Leaving /chat on 1.x is "41/chat,": a 1.x server reads "0::/chat" as an
// engine.io open packet and keeps the client in /chat.
TEST(SocketIOPacket, LeaveFrames) {
    EXPECT_EQ(SocketIOPacket::leaveEndpointFrame(V09, "/"), "0::");
    EXPECT_EQ(SocketIOPacket::leaveEndpointFrame(V09, "/chat"), "0::/chat");
    EXPECT_EQ(SocketIOPacket::leaveEndpointFrame(V10, "/"), "41");
    EXPECT_EQ(SocketIOPacket::leaveEndpointFrame(V10, ""), "41");
    EXPECT_EQ(SocketIOPacket::leaveEndpointFrame(V10, "/chat"), "41/chat,");
}

struct IncomingCase {
    SocketIOPacket::Version version;
    // A std::string and not a char pointer, because some rows hold a NUL byte that must count
    // towards the length.
    std::string text;
    bool kept;
    // The leading digit of the frame; the defaults from here on let a rejected row end after
    // false.
    int control = -1;
    // The second digit of a 1.x frame that starts with 4, so 42 gives 4 and 2. It stays -1 for 0.9
    // and for frames such as "2probe".
    int message = -1;
    // A kept frame that names no namespace reports "/", so the empty default suits rejected rows
    // only.
    const char* endpoint = "";
    const char* name = "";
    // The arguments as raw JSON text without the enclosing brackets: 42["e","p",3] leaves "p",3
    // with the quotes kept.
    const char* data = "";
};

// Acknowledgement ids are skipped: 4212["e",1] reads as 4, 2, id 12, then the array. In 0.9 only
// the leading colons separate fields, so "hello:there" stays whole. A NUL ends the text, and an
// event without a string name is rejected.
TEST(SocketIOFrame, Incoming) {
    using namespace std::string_literals;
    const IncomingCase cases[] = {
        {V09, R"(5:::{"name":"e","args":["p"]})", true, 5, -1, "/", "e", R"("p")"},
        {V09, R"(5::/chat:{"name":"e","args":[{"a":1},2]})", true, 5, -1, "/chat", "e", R"({"a":1},2)"},
        {V09, R"(5:::{"name":"e"})", true, 5, -1, "/", "e", ""},
        {V09, R"(5:::{"name":"a\"b,c","args":[]})", true, 5, -1, "/", "a\"b,c", ""},
        {V09, R"(5:1+::{"name":"e","args":["p"]})", true, 5, -1, "/", "e", R"("p")"},
        {V09, "3:::", true, 3, -1, "/", "", ""},
        {V09, "3::/chat:hello:there", true, 3, -1, "/chat", "", "hello:there"},
        {V09, R"(4:::{"x":1})", true, 4, -1, "/", "", R"({"x":1})"},
        {V09, "1::", true, 1, -1, "/", "", ""},
        {V09, "1::/chat", true, 1, -1, "/chat", "", ""},
        {V09, "0::/chat", true, 0, -1, "/chat", "", ""},
        {V09, "2::", true, 2, -1, "/", "", ""},
        {V09, "7:::1+0", true, 7, -1, "/", "", "1+0"},
        {V09, "8", true, 8, -1, "/", "", ""},
        {V09, "5:::", false},
        {V09, R"(5:::{"name":)", false},
        {V09, "5:::not json", false},
        {V09, "5:::[1]", false},
        {V09, R"(5:::{"name":1})", false},
        {V09, R"(5:::{"name:"e"})", false},
        {V10, R"(42["e"])", true, 4, 2, "/", "e", ""},
        {V10, R"(42/chat,["e",{"a":1}])", true, 4, 2, "/chat", "e", R"({"a":1})"},
        {V10, R"(42["e","p",3])", true, 4, 2, "/", "e", R"("p",3)"},
        {V10, R"(42[ "e" , "p" ])", true, 4, 2, "/", "e", R"("p")"},
        {V10, R"(42["a\"b",1])", true, 4, 2, "/", "a\"b", "1"},
        {V10, R"(42["a,b/c[","x"])", true, 4, 2, "/", "a,b/c[", R"("x")"},
        {V10, R"(4212["e",1])", true, 4, 2, "/", "e", "1"},
        {V10, R"(42/chat,7["e"])", true, 4, 2, "/chat", "e", ""},
        // The namespace ends at the first ',' (socket.io 2.x and 4.x confirm
        // and leave namespaces as "40/chat," and "41/chat,").
        {V10, "40/chat,", true, 4, 0, "/chat", "", ""},
        {V10, "41/chat,", true, 4, 1, "/chat", "", ""},
        {V10, "40/chat", true, 4, 0, "/chat", "", ""},
        {V10, R"(40/chat,{"sid":"x"})", true, 4, 0, "/chat", "", R"({"sid":"x"})"},
        {V10, "40", true, 4, 0, "/", "", ""},
        {V10, R"(44/chat,"bad")", true, 4, 4, "/chat", "", R"("bad")"},
        // A '/' inside the payload names no namespace.
        {V10, R"(44{"message":"a/b"})", true, 4, 4, "/", "", R"({"message":"a/b"})"},
        {V10, "2probe", true, 2, -1, "/", "", "probe"},
        {V10, "3probe", true, 3, -1, "/", "", "probe"},
        {V10, "3", true, 3, -1, "/", "", ""},
        {V10, "6", true, 6, -1, "/", "", ""},
        {V10, "42[\"e\",\"p\"]\0garbage"s, true, 4, 2, "/", "e", R"("p")"},
        {V10, "4", false},
        {V10, "4x", false},
        {V10, "42", false},
        {V10, "42[", false},
        {V10, R"(42["e)", false},
        {V10, R"(42["e\)", false},
        {V10, R"(42["e",)", false},
        {V10, R"(42["e"x])", false},
        {V10, "42[1]", false},
        {V10, R"(42["\u12"])", false},
        {V10, "x", false},
        {V10, "", false},
        {V10, "\0"s, false},
    };
    for (const IncomingCase& c : cases) {
        // PrintToString escapes quotes and NUL bytes, so that a failing row can be recognised in
        // the output.
        SCOPED_TRACE(testing::PrintToString(c.text));
        SocketIOFrame frame;
        // A wrong verdict ends the test here, as the fields would then mean nothing.
        ASSERT_EQ(splitSocketIOFrame(c.version, c.text, frame), c.kept);
        // What a rejected frame leaves in the fields is not checked, so callers should not rely on
        // it.
        if (!c.kept) continue;
        EXPECT_EQ(frame.control, c.control);
        EXPECT_EQ(frame.message, c.message);
        EXPECT_EQ(frame.endpoint, c.endpoint);
        EXPECT_EQ(frame.name, c.name);
        EXPECT_EQ(frame.data, c.data);
    }
}

} // namespace
