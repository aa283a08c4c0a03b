#pragma once
// The CCZ container: a 16-byte big-endian header ("CCZ!" plain or "CCZp"
// enciphered, compression type, version, reserved, uncompressed length)
// followed by a zlib stream. Any thread: the key stream is built once, on
// first use, under std::call_once.
//
// Key parts: set them with setCczKeyParts before the first enciphered file is
// read; otherwise they come from the environment variable ENGINE_CCZ_KEY
// (32 hex digits: k0 k1 k2 k3, each 8 digits, most significant first); when
// neither is given the documented test key 0x01234567 0x89ABCDEF 0xFEDCBA98
// 0x76543210 is used. Key parts are never logged.

#include "engine/foundation/Inflate.h"

#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr size_t kCczHeaderSize = 16;

// Sets the four key parts. Returns false (and changes nothing) when the key
// stream was already built from other parts.
bool setCczKeyParts(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);

// True when the buffer is at least a header long and starts with "CCZ!" or "CCZp".
bool isCczBuffer(const unsigned char* bytes, size_t length);

// Inflates a CCZ buffer into a malloc'd `*out` (the caller frees it) and
// returns the uncompressed length, or -1 with `*out` null on failure. The
// header's length must be within `maxOutput`, within what the data could
// inflate to, and equal to the inflated size. An enciphered buffer is
// deciphered in place, so the caller's bytes change.
int64_t inflateCczBuffer(unsigned char* bytes, size_t length, unsigned char** out,
                         size_t maxOutput = kInflateOutputCap);

// Deciphers words in place: the first 512 with consecutive key-stream words,
// then every 64th word with the next key-stream word, wrapping at 1024.
void decipherCczBody(uint32_t* words, size_t count);

} // namespace engine
