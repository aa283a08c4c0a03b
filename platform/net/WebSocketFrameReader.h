#pragma once
// Reads what a WebSocket server sends after the handshake, from bytes cut
// anywhere: whole messages (fragments joined, text checked as UTF-8 as it
// comes), pings and the close frame. Every frame is judged by its header
// before any of its payload is kept: a mask, reserved bits or opcodes, a
// continuation out of place, a long or fragmented control frame, and a
// message that would pass the size limit all end the reading with a fault
// (the close status to send and why). After a fault or the server's close
// frame the reader takes nothing more. Memory follows what has arrived, not
// what a header claims: a message's buffer grows to at most twice the
// bytes received (at least 64 KiB, at most what its frames announce), so a
// server that announces a huge frame and sends little costs little.
//
// One thread at a time (the connection's). The listener is called from
// inside feed().

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::net {

class WebSocketFrameReader {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // A whole message; the listener may keep the string.
        virtual void onMessage(bool binary, std::string&& data) = 0;
        // Valid for the call only.
        virtual void onPing(const std::string& payload) = 0;
        // The server's close frame: status 0 when it had none; answer is
        // the status to send back (the same, 0 for none, or 1002 for one
        // nobody may send).
        virtual void onClose(uint16_t status, uint16_t answer) = 0;
    };

    explicit WebSocketFrameReader(uint64_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

    // Reads all the bytes, or up to the fault or the close frame.
    void feed(const char* data, size_t size, Listener& listener);

    // 0 while the stream is sound; else the close status that fails the
    // connection (1002 protocol, 1007 text that is not UTF-8, 1009 too
    // large), and why() says what was wrong.
    uint16_t fault() const { return fault_; }
    const std::string& why() const { return why_; }
    // The server's close frame has been read.
    bool closed() const { return closed_; }

private:
    enum Opcode : uint8_t { kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xa };

    size_t readHeader(const unsigned char* data, size_t size);
    bool judgeFirstBytes();
    bool judgeHeader();
    void readPayload(const char* data, size_t size);
    void endFrame(Listener& listener);
    void fail(uint16_t status, std::string why);

    uint64_t maxMessageBytes_;
    uint16_t fault_ = 0;
    std::string why_;
    bool closed_ = false;

    // The frame being read.
    unsigned char header_[14] = {};
    size_t headerSize_ = 0;   // bytes of header_ read
    bool inPayload_ = false;
    bool fin_ = false;
    uint8_t opcode_ = 0;
    uint64_t remaining_ = 0;  // payload bytes still to come
    std::string control_;     // a control frame's payload (at most 125 bytes)

    // The message being assembled (data frames).
    bool inMessage_ = false;
    bool binary_ = false;
    std::string message_;
    uint32_t utf8State_ = 0;  // the UTF-8 check's state across fragments
};

// Whether the bytes are UTF-8 (RFC 3629: no overlongs, no surrogates,
// nothing above U+10FFFF), carried across pieces through state (0 at the
// start; 0 again at the end of a whole text). False once they cannot be.
bool continueUtf8(uint32_t& state, const unsigned char* bytes, size_t size);

} // namespace platform::net
