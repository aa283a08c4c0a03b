/*
 * Encodes a frame's header into the caller's buffer and XORs payload bytes with the key; a masked
 * frame needs the same four key bytes in both calls.
 */
#include "platform/net/WebSocketFrameWriter.h"

#include <cstring>

namespace platform::net {

size_t writeWebSocketFrameHeader(unsigned char* out, uint8_t first, uint64_t length, const unsigned char* mask,
                                 bool wide) {
    const uint8_t maskBit = mask ? 0x80 : 0;
    size_t size = 2;
    out[0] = first;
    if (!wide && length < 126) {
        out[1] = maskBit | uint8_t(length);
    } else if (!wide && length <= 0xffff) {
        // A length of 300 (0x012c) gives 126 here, then 0x01 and 0x2c, high byte first.
        out[1] = maskBit | 126;
        out[2] = uint8_t(length >> 8);
        out[3] = uint8_t(length);
        size = 4;
    } else {
        out[1] = maskBit | 127;
        for (int i = 0; i < 8; ++i) out[2 + i] = uint8_t(length >> (56 - 8 * i));
        size = 10;
    }
    if (mask) {
        std::memcpy(out + size, mask, 4);
        size += 4;
    }
    return size;
}

void maskWebSocketPayload(unsigned char* out, const unsigned char* in, size_t size, const unsigned char mask[4]) {
    uint64_t wide;
    const unsigned char pattern[8] = {mask[0], mask[1], mask[2], mask[3], mask[0], mask[1], mask[2], mask[3]};
    // Copied through memory, as each word is, so the key lines up with the payload in either byte
    // order.
    std::memcpy(&wide, pattern, 8);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        word ^= wide;
        std::memcpy(out + i, &word, 8);
    }
    // i is a multiple of 8 here, so the tail starts again at mask[0].
    for (; i < size; ++i) out[i] = in[i] ^ mask[i & 3];
}

} // namespace platform::net
