#pragma once
// The writing of WebSocket frames (RFC 6455 5.2): a frame's header, and the
// masking of its payload. The client frames its own messages with these,
// and the tests write a server's frames (odd ones too: a length that is
// not the payload's, the 64-bit form for a short payload, a mask).
//
// Plain functions of their arguments; any thread.

#include <cstddef>
#include <cstdint>

namespace platform::net {

// The most bytes a frame's header takes: 2, 8 of 64-bit length, 4 of mask.
constexpr size_t kMaxWebSocketFrameHeader = 14;

// Writes the header of a frame into out: `first` is the first byte (FIN,
// reserved bits, opcode), `length` the payload length, in the shortest form
// unless `wide` asks for the 64-bit one; with a mask, the mask bit and the
// four bytes of the key. Returns the header's size.
size_t writeWebSocketFrameHeader(unsigned char* out, uint8_t first, uint64_t length, const unsigned char* mask = nullptr,
                                 bool wide = false);

// out[i] = in[i] ^ mask[i % 4] for i < size, a word at a time; out may be in.
void maskWebSocketPayload(unsigned char* out, const unsigned char* in, size_t size, const unsigned char mask[4]);

} // namespace platform::net
