// The client's reading of a server's frames: a table of streams, each fed
// whole, a byte at a time and cut in two at every place, which must all
// give the same messages and the same verdict. Sizes sit around a small
// limit (1000 bytes here) so that every boundary is cheap to reach.

#include "platform/net/WebSocketFrameReader.h"
#include "platform/net/WebSocketFrameWriter.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>

#include <string>
#include <vector>

using platform::net::WebSocketFrameReader;

namespace {

constexpr uint64_t kLimit = 1000;

constexpr uint64_t kPayloadSize = UINT64_MAX;

// A server frame: FIN and opcode in first, the shortest length form unless
// wide asks for the 64-bit one; length, when given, is written in place of
// the payload's.
std::string frame(uint8_t first, const std::string& payload, bool wide = false, uint64_t length = kPayloadSize,
                  const char* mask = nullptr) {
    using namespace platform::net;
    const auto* key = reinterpret_cast<const unsigned char*>(mask);
    unsigned char header[kMaxWebSocketFrameHeader];
    const uint64_t n = length != kPayloadSize ? length : payload.size();
    std::string out(reinterpret_cast<char*>(header), writeWebSocketFrameHeader(header, first, n, key, wide));
    const size_t at = out.size();
    out += payload;
    auto* bytes = reinterpret_cast<unsigned char*>(&out[at]);
    if (key) maskWebSocketPayload(bytes, bytes, payload.size(), key);
    return out;
}

std::string closeFrame(int status, const std::string& reason = "") {
    return frame(0x88, std::string{char(status >> 8), char(status & 0xff)} + reason);
}

// What the reader gave, in order, with its verdict at the end.
class Recorder : public WebSocketFrameReader::Listener {
public:
    void onMessage(bool binary, std::string&& data) override {
        // Large messages by size and first byte, to keep failures readable.
        const std::string shown = data.size() > 40 ? std::to_string(data.size()) + "x" + data.substr(0, 1) : data;
        events.push_back(std::string(binary ? "binary:" : "text:") + shown);
    }
    void onPing(const std::string& payload) override { events.push_back("ping:" + payload); }
    void onClose(uint16_t status, uint16_t answer) override {
        events.push_back("close:" + std::to_string(status) + "/" + std::to_string(answer));
    }
    std::vector<std::string> events;
};

std::vector<std::string> readInPieces(const std::string& stream, const std::vector<size_t>& cuts) {
    WebSocketFrameReader reader(kLimit);
    Recorder recorder;
    size_t at = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t end = i < cuts.size() ? cuts[i] : stream.size();
        reader.feed(stream.data() + at, end - at, recorder);
        at = end;
    }
    if (reader.fault()) recorder.events.push_back("fault:" + std::to_string(reader.fault()));
    return recorder.events;
}

struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> events;
};

std::string bytes(size_t n, char c) { return std::string(n, c); }

std::vector<Case> cases() {
    const std::string atLimit = bytes(kLimit, 'a');
    return {
        {"text and binary", frame(0x81, "hello") + frame(0x82, "bin"), {"text:hello", "binary:bin"}},
        {"a binary message of two bytes", frame(0x82, std::string("\x00\x01", 2)), {std::string("binary:\x00\x01", 9)}},
        {"empty messages", frame(0x81, "") + frame(0x82, ""), {"text:", "binary:"}},
        {"one byte under the limit", frame(0x82, bytes(kLimit - 1, 'u')), {"binary:999xu"}},
        {"exactly the limit", frame(0x82, atLimit), {"binary:1000xa"}},
        {"one byte over the limit", frame(0x82, bytes(kLimit + 1, 'o')), {"fault:1009"}},
        {"the limit in the 64-bit form", frame(0x82, atLimit, true), {"binary:1000xa"}},
        // Refused at its header: the payload never comes, and is never awaited.
        {"a frame far over the limit, header only", frame(0x82, "", true, 70000000), {"fault:1009"}},
        {"a frame of 2^62 bytes, header only", frame(0x82, "", true, uint64_t(1) << 62), {"fault:1009"}},
        {"a length with its highest bit set", frame(0x82, "", true, uint64_t(1) << 63), {"fault:1002"}},
        {"fragments up to the limit", frame(0x02, bytes(600, 'a')) + frame(0x80, bytes(400, 'b')), {"binary:1000xa"}},
        {"fragments one over the limit", frame(0x02, bytes(600, 'a')) + frame(0x80, bytes(401, 'b')), {"fault:1009"}},
        {"fragments over the limit at an empty middle",
         frame(0x02, atLimit) + frame(0x00, "") + frame(0x80, "x"), {"fault:1009"}},
        {"a message before one over the limit",
         frame(0x81, "ok") + frame(0x02, bytes(999, 'a')) + frame(0x89, "p") + frame(0x80, "bc"),
         {"text:ok", "ping:p", "fault:1009"}},
        {"a fragmented message after one at the limit",
         frame(0x82, atLimit) + frame(0x01, "ab") + frame(0x80, "cd"), {"binary:1000xa", "text:abcd"}},
        {"16-bit length boundaries", frame(0x82, bytes(125, 'x')) + frame(0x82, bytes(126, 'y')),
         {"binary:125xx", "binary:126xy"}},
        {"pings between fragments", frame(0x01, "a") + frame(0x89, "are you there") + frame(0x80, "b"),
         {"ping:are you there", "text:ab"}},
        {"a pong is dropped", frame(0x8a, "late") + frame(0x81, "x"), {"text:x"}},
        {"the close frame ends the reading", closeFrame(4001, "bye") + frame(0x81, "after"), {"close:4001/4001"}},
        {"a close without a status", frame(0x88, ""), {"close:0/0"}},
        {"a close with a status nobody may send", closeFrame(1005), {"close:1005/1002"}},
        {"a close of one byte", frame(0x88, "x"), {"fault:1002"}},
        {"a close reason that is not UTF-8", closeFrame(1000, "\xc3\x28"), {"fault:1007"}},
        // RFC 6455 5.1: a server never masks.
        {"a masked frame", frame(0x81, "hidden", false, kPayloadSize, "abcd"), {"fault:1002"}},
        {"a masked frame after a message", frame(0x81, "ok") + frame(0x82, "x", false, kPayloadSize, "abcd"), {"text:ok", "fault:1002"}},
        {"reserved bits", frame(0xc1, "?"), {"fault:1002"}},
        {"a reserved opcode", frame(0x83, "?"), {"fault:1002"}},
        {"a reserved control opcode", frame(0x8b, "?"), {"fault:1002"}},
        {"a continuation with no message", frame(0x80, "?"), {"fault:1002"}},
        {"a new message inside a fragmented one", frame(0x01, "a") + frame(0x81, "b"), {"fault:1002"}},
        {"a fragmented ping", frame(0x09, "?"), {"fault:1002"}},
        {"a control frame of 126 bytes", frame(0x89, bytes(126, 'p')), {"fault:1002"}},
        {"a ping of 125 bytes", frame(0x89, bytes(125, 'p')), {"ping:" + bytes(125, 'p')}},
        {"invalid UTF-8", frame(0x81, "ok") + frame(0x81, "\xc3\x28"), {"text:ok", "fault:1007"}},
        {"UTF-8 cut between fragments", frame(0x01, "\xe2\x82") + frame(0x80, "\xac"), {"text:\xe2\x82\xac"}},
        {"a text ending inside a character", frame(0x81, "\xe2\x82"), {"fault:1007"}},
        {"an overlong form", frame(0x81, "\xc0\xaf"), {"fault:1007"}},
        {"a surrogate", frame(0x81, "\xed\xa0\x80"), {"fault:1007"}},
        {"past U+10FFFF", frame(0x81, "\xf4\x90\x80\x80"), {"fault:1007"}},
        {"four-byte characters", frame(0x81, "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"), {"text:\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"}},
        {"bytes that are not UTF-8 are fine in binary", frame(0x82, "\xff"), {"binary:\xff"}},
    };
}

TEST(WebSocketFrameReader, SameVerdictHoweverTheBytesAreCut) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readInPieces(c.stream, {}), c.events);
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
        EXPECT_EQ(readInPieces(c.stream, everyByte), c.events) << "a byte at a time";
        for (size_t cut = 1; cut < c.stream.size(); ++cut) {
            const auto events = readInPieces(c.stream, {cut});
            if (events != c.events) {
                ADD_FAILURE() << "cut at " << cut;
                break;
            }
        }
    }
}

// Nothing is taken after a fault, however much follows.
TEST(WebSocketFrameReader, NothingAfterAFault) {
    WebSocketFrameReader reader(kLimit);
    Recorder recorder;
    const std::string refused = frame(0x82, "", true, kLimit + 1);
    reader.feed(refused.data(), refused.size(), recorder);
    ASSERT_EQ(reader.fault(), 1009);
    EXPECT_EQ(reader.why(), "a message longer than 1000 bytes");
    const std::string more = bytes(kLimit + 1, 'z') + frame(0x81, "later");
    reader.feed(more.data(), more.size(), recorder);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(reader.fault(), 1009);
}

TEST(WebSocketFrameReader, MaskedFrameIsNamed) {
    WebSocketFrameReader reader(kLimit);
    Recorder recorder;
    const std::string masked = frame(0x81, "hidden", false, kPayloadSize, "abcd");
    reader.feed(masked.data(), masked.size(), recorder);
    EXPECT_EQ(reader.fault(), 1002);
    EXPECT_EQ(reader.why(), "a masked frame from the server");
}

} // namespace

namespace {

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What a header claims is not taken before it arrives: with a limit far
// above what the machine holds, a frame that announces 2^40 bytes (in one
// frame, or as the first of a fragmented message) and sends 1 MiB costs
// about what came; the bytes that do come are kept, and a message whose
// bytes all come is whole.
TEST(WebSocketFrameReader, RoomFollowsWhatArrives) {
    const uint64_t limit = uint64_t(1) << 50;
    const uint64_t claimed = uint64_t(1) << 40;
    const std::string piece(1 << 20, 'p');
    for (uint8_t first : {uint8_t(0x82), uint8_t(0x02)}) {
        SCOPED_TRACE(first == 0x82 ? "one frame" : "a first fragment");
        const size_t before = heapInUse();
        WebSocketFrameReader reader(limit);
        Recorder recorder;
        const std::string header = frame(first, "", true, claimed);
        reader.feed(header.data(), header.size(), recorder);
        for (int i = 0; i < 4; ++i) reader.feed(piece.data(), piece.size(), recorder);
        EXPECT_EQ(reader.fault(), 0);
        EXPECT_LT(heapInUse(), before + (12u << 20)) << "for 4 MiB received";
    }
    // A message whose bytes come in small reads still ends whole.
    WebSocketFrameReader reader(limit);
    Recorder recorder;
    const std::string whole = frame(0x82, std::string(3 << 20, 'w'));
    for (size_t at = 0; at < whole.size(); at += 1000) reader.feed(whole.data() + at, std::min<size_t>(1000, whole.size() - at), recorder);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"binary:3145728xw"});
}

} // namespace
