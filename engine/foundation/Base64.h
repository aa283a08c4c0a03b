#pragma once
// Base64 decoding (standard alphabet, "=" padding). Any thread; the lookup
// table is a constant.
//
// Characters outside the alphabet, line breaks included, are skipped.
// Decoding stops at the first "="; a partial group left when the input ends
// without one is dropped.

#include <cstddef>

namespace engine {

// Output bytes that decoding `length` input characters may need.
constexpr size_t base64DecodedCapacity(size_t length) {
    return length / 4 * 3 + 1;
}

// Decodes into a malloc'd `*out` (the caller frees it) and returns the
// decoded length; on a decoding error or a failed allocation returns 0 with
// `*out` null.
size_t base64Decode(const unsigned char* in, size_t length, unsigned char** out);

// Decodes into `out`, which must hold base64DecodedCapacity(length) bytes.
// Returns 0 on success and 1 on error; `*outLength` is always the number of
// bytes written. A single digit before "=" is an error and prints
// "base64Decode: encoding incomplete: at least 2 bits missing" on stderr.
int base64DecodeInto(const unsigned char* in, size_t length, unsigned char* out, size_t* outLength);

} // namespace engine
