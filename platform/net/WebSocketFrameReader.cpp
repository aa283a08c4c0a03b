#include "platform/net/WebSocketFrameReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform::net {

namespace {

// The room a message's buffer starts with (at most what its frame claims).
constexpr uint64_t kFirstRoom = 64 * 1024;

// The UTF-8 check's states: what the next byte must be.
enum Utf8State : uint32_t {
    kAccept = 0,
    kTail1,       // 80-BF, then a character ends
    kTail2,       // two of 80-BF
    kTail3,       // three of 80-BF
    kAfterE0,     // A0-BF (no overlong), then one tail
    kAfterED,     // 80-9F (no surrogate), then one tail
    kAfterF0,     // 90-BF (no overlong), then two tails
    kAfterF4,     // 80-8F (nothing past U+10FFFF), then two tails
    kReject,
};

uint32_t nextUtf8State(uint32_t state, unsigned char b) {
    const bool tail = b >= 0x80 && b <= 0xbf;
    switch (state) {
    case kAccept:
        if (b < 0x80) return kAccept;
        if (b >= 0xc2 && b <= 0xdf) return kTail1;
        if (b == 0xe0) return kAfterE0;
        if (b == 0xed) return kAfterED;
        if (b >= 0xe1 && b <= 0xef) return kTail2;
        if (b == 0xf0) return kAfterF0;
        if (b >= 0xf1 && b <= 0xf3) return kTail3;
        if (b == 0xf4) return kAfterF4;
        return kReject;
    case kTail1: return tail ? kAccept : kReject;
    case kTail2: return tail ? kTail1 : kReject;
    case kTail3: return tail ? kTail2 : kReject;
    case kAfterE0: return b >= 0xa0 && b <= 0xbf ? kTail1 : kReject;
    case kAfterED: return b >= 0x80 && b <= 0x9f ? kTail1 : kReject;
    case kAfterF0: return b >= 0x90 && b <= 0xbf ? kTail2 : kReject;
    case kAfterF4: return b >= 0x80 && b <= 0x8f ? kTail2 : kReject;
    default: return kReject;
    }
}

// Statuses a close frame may carry (RFC 6455 7.4 and the registry): not
// 1004-1006 or 1015, nothing reserved below 3000, nothing from 5000.
bool isSendableStatus(uint16_t status) {
    return (status >= 1000 && status <= 1003) || (status >= 1007 && status <= 1014) ||
           (status >= 3000 && status <= 4999);
}

} // namespace

bool continueUtf8(uint32_t& state, const unsigned char* bytes, size_t size) {
    size_t i = 0;
    while (i < size && state != kReject) {
        // ASCII a word at a time between characters.
        if (state == kAccept) {
            while (i + 8 <= size) {
                uint64_t word;
                std::memcpy(&word, bytes + i, 8);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            if (i == size) break;
        }
        state = nextUtf8State(state, bytes[i++]);
    }
    return state != kReject;
}

void WebSocketFrameReader::fail(uint16_t status, std::string why) {
    fault_ = status;
    why_ = std::move(why);
}

void WebSocketFrameReader::feed(const char* data, size_t size, Listener& listener) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    while (!fault_ && !closed_ && (size > 0 || (inPayload_ && remaining_ == 0))) {
        if (!inPayload_) {
            const size_t used = readHeader(p, size);
            p += used;
            size -= used;
            if (!inPayload_) return; // the header goes on in the next bytes, or it was refused
            continue;
        }
        const size_t take = size_t(std::min<uint64_t>(remaining_, size));
        readPayload(reinterpret_cast<const char*>(p), take);
        p += take;
        size -= take;
        remaining_ -= take;
        if (!fault_ && remaining_ == 0) endFrame(listener);
    }
}

// Takes header bytes until the header is whole (then judged) or the bytes
// end; returns how many it took.
size_t WebSocketFrameReader::readHeader(const unsigned char* data, size_t size) {
    size_t used = 0;
    while (used < size) {
        header_[headerSize_++] = data[used++];
        if (headerSize_ < 2) continue;
        const uint8_t length7 = header_[1] & 0x7f;
        const size_t whole = length7 == 127 ? 10 : length7 == 126 ? 4 : 2;
        if (headerSize_ == 2 && !judgeFirstBytes()) return used;
        if (headerSize_ == whole) {
            if (judgeHeader()) inPayload_ = true;
            return used;
        }
    }
    return used;
}

bool WebSocketFrameReader::judgeFirstBytes() {
    fin_ = (header_[0] & 0x80) != 0;
    opcode_ = header_[0] & 0x0f;
    if (header_[0] & 0x70) {
        fail(1002, "a frame with reserved bits set");
        return false;
    }
    if (opcode_ != kContinuation && opcode_ != kText && opcode_ != kBinary && opcode_ != kClose &&
        opcode_ != kPing && opcode_ != kPong) {
        fail(1002, "a frame with the reserved opcode " + std::to_string(opcode_));
        return false;
    }
    // RFC 6455 5.1: a client closes the connection on a masked frame.
    if (header_[1] & 0x80) {
        fail(1002, "a masked frame from the server");
        return false;
    }
    if (opcode_ & 0x8) {
        if (!fin_) {
            fail(1002, "a fragmented control frame");
            return false;
        }
        if ((header_[1] & 0x7f) > 125) {
            fail(1002, "a control frame longer than 125 bytes");
            return false;
        }
    } else if (opcode_ == kContinuation && !inMessage_) {
        fail(1002, "a continuation frame with no message to continue");
        return false;
    } else if (opcode_ != kContinuation && inMessage_) {
        fail(1002, "a new message inside a fragmented one");
        return false;
    }
    return true;
}

// The whole header is here: its length is judged before any payload.
bool WebSocketFrameReader::judgeHeader() {
    const uint8_t length7 = header_[1] & 0x7f;
    uint64_t length = length7;
    if (length7 == 126) {
        length = (uint64_t(header_[2]) << 8) | header_[3];
    } else if (length7 == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | header_[2 + i];
        if (length >> 63) {
            fail(1002, "a frame length with its highest bit set");
            return false;
        }
    }
    headerSize_ = 0;
    remaining_ = length;
    control_.clear();
    if (opcode_ & 0x8) return true;
    const uint64_t sofar = inMessage_ ? message_.size() : 0;
    if (length > maxMessageBytes_ || sofar + length > maxMessageBytes_) {
        fail(1009, "a message longer than " + std::to_string(maxMessageBytes_) + " bytes");
        return false;
    }
    if (opcode_ != kContinuation) {
        inMessage_ = true;
        binary_ = opcode_ == kBinary;
        message_.clear();
        utf8State_ = kAccept;
    }
    return true;
}

void WebSocketFrameReader::readPayload(const char* data, size_t size) {
    if (opcode_ & 0x8) {
        control_.append(data, size);
        return;
    }
    if (!binary_ && !continueUtf8(utf8State_, reinterpret_cast<const unsigned char*>(data), size)) {
        fail(1007, "a text message that is not UTF-8");
        return;
    }
    const size_t needed = message_.size() + size;
    if (needed > message_.capacity()) {
        // The room grows with what has come (twice what is held), never
        // ahead of it on a header's word, and stops at what the frame says
        // is left: a message in one frame of up to kFirstRoom bytes, or
        // whose bytes come together, still takes one allocation.
        const uint64_t claimed = message_.size() + remaining_; // remaining_ counts this piece
        const uint64_t grown = std::max<uint64_t>(2 * uint64_t(message_.capacity()), kFirstRoom);
        message_.reserve(size_t(std::max<uint64_t>(needed, std::min(claimed, grown))));
    }
    message_.append(data, size);
}

void WebSocketFrameReader::endFrame(Listener& listener) {
    inPayload_ = false;
    switch (opcode_) {
    case kClose: {
        uint16_t status = 0;
        if (control_.size() == 1) {
            fail(1002, "a close frame of one byte");
            return;
        }
        if (control_.size() >= 2) {
            status = uint16_t((uint8_t(control_[0]) << 8) | uint8_t(control_[1]));
            uint32_t state = kAccept;
            if (!continueUtf8(state, reinterpret_cast<const unsigned char*>(control_.data()) + 2, control_.size() - 2) ||
                state != kAccept) {
                fail(1007, "a close reason that is not UTF-8");
                return;
            }
        }
        closed_ = true;
        listener.onClose(status, control_.empty() || isSendableStatus(status) ? status : 1002);
        return;
    }
    case kPing:
        // The buffer stays: a ping flood allocates nothing.
        listener.onPing(control_);
        return;
    case kPong:
        return;
    default:
        if (!fin_) return;
        if (!binary_ && utf8State_ != kAccept) {
            fail(1007, "a text message that is not UTF-8");
            return;
        }
        inMessage_ = false;
        std::string message = std::move(message_);
        message_.clear();
        listener.onMessage(binary_, std::move(message));
        return;
    }
}

} // namespace platform::net
