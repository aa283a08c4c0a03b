/*
 * Turns base64 text into bytes by gathering 6-bit digits into groups of four, each worth three
 * bytes. A table built at compile time maps characters to digit values. base64Decode allocates the
 * output and leaves the decoding to base64DecodeInto, which relies on its caller for a large
 * enough buffer.
 */
#include "engine/foundation/Base64.h"

#include "engine/foundation/Log.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

constexpr int8_t kNotADigit = -1;

constexpr std::array<int8_t, 256> makeDigitValues() {
    constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<int8_t, 256> values{};
    for (auto& v : values) v = kNotADigit;
    // Stopping at 64 leaves out the string's terminating zero, so byte 0 stays a non-digit. 'A'
    // has the value 0, so the marker has to be negative.
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
    return values;
}

constexpr std::array<int8_t, 256> kDigitValues = makeDigitValues();

} // namespace

int base64DecodeInto(const unsigned char* in, size_t length, unsigned char* out, size_t* outLength) {
    uint32_t bits = 0;
    int pending = 0;
    size_t written = 0;
    bool padded = false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = in[i];
        if (c == '=') {
            padded = true;
            break;
        }
        const int8_t value = kDigitValues[c];
        if (value == kNotADigit) continue;
        // The first digit ends up highest: "TWFu" is 19, 22, 5, 46, together 0x4D616E, which gives
        // the bytes 4D 61 6E.
        bits = bits << 6 | uint32_t(value);
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        }
    }

    int errors = 0;
    // An unfinished group counts only when "=" ended the loop: "TWE=" leaves 18 bits, 79236, and
    // gives the bytes 77 and 97.
    if (padded) {
        switch (pending) {
        case 1:
            fputs("base64Decode: encoding incomplete: at least 2 bits missing\n", stderr);
            errors = 1;
            break;
        case 2: // 12 bits: one byte and 4 padding bits
            out[written++] = static_cast<unsigned char>(bits >> 4);
            break;
        case 3: // 18 bits: two bytes and 2 padding bits
            out[written++] = static_cast<unsigned char>(bits >> 10);
            out[written++] = static_cast<unsigned char>(bits >> 2);
            break;
        default:
            break;
        }
    }
    *outLength = written;
    return errors;
}

// Empty input returns 0 with a non-null `*out`, which the caller still frees; a null `*out` is
// what marks failure.
size_t base64Decode(const unsigned char* in, size_t length, unsigned char** out) {
    *out = static_cast<unsigned char*>(malloc(base64DecodedCapacity(length)));
    FAIL_IF(*out == nullptr, 0, "cannot allocate %zu bytes", base64DecodedCapacity(length));
    size_t written = 0;
    if (base64DecodeInto(in, length, *out, &written) != 0) {
        free(*out);
        *out = nullptr;
        return 0;
    }
    return written;
}

} // namespace engine
