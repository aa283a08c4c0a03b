#pragma once
// XXTEA (corrected block TEA) decryption of ".jsc" script files. The
// plaintext carries its own length in a final little-endian word.
// Any thread; no shared state.

#include <cstdint>

// Decrypts `length` bytes with a key of `keyLength` bytes (zero-padded to 16,
// bytes after the 16th ignored). Returns a malloc'd buffer of *outLength
// bytes plus a terminating zero byte, which the caller frees; null with
// *outLength 0 when the input is empty or its length word does not fit.
uint8_t* xxtea_decrypt_with_key(const uint8_t* data, uint64_t length, const uint8_t* key, uint32_t keyLength,
                                uint32_t* outLength);
