#include "engine/bindings/core/Xxtea.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

// Bytes into little-endian words; missing bytes of the last word are zero.
std::vector<uint32_t> xxtea_bytes_to_words(const uint8_t* data, uint64_t length) {
    std::vector<uint32_t> words(size_t((length + 3) / 4), 0);
    for (uint64_t i = 0; i < length; ++i) {
        words[size_t(i / 4)] |= uint32_t(data[i]) << (8 * (i % 4));
    }
    return words;
}

void xxtea_decrypt_words(uint32_t* v, size_t n, const uint32_t k[4]) {
    if (n < 2) {
        return;
    }
    const uint32_t q = uint32_t(6 + 52 / n);
    uint32_t sum = q * kDelta;
    uint32_t y = v[0];
    uint32_t z = 0;
    for (uint32_t cycle = 0; cycle < q; ++cycle) {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        auto mx = [&](size_t pIndex) {
            return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(pIndex & 3) ^ e] ^ z));
        };
        for (; p > 0; --p) {
            z = v[p - 1];
            v[p] -= mx(p);
            y = v[p];
        }
        z = v[n - 1];
        v[0] -= mx(0);
        y = v[0];
        sum -= kDelta;
    }
}

// The payload bytes, or null when the length word is outside 4n-7 .. 4n-4
// (which no single word can satisfy).
uint8_t* xxtea_words_to_bytes(const std::vector<uint32_t>& words, uint32_t* outLength) {
    const uint64_t n4 = uint64_t(words.size()) * 4;
    const uint64_t m = words.back();
    if (words.size() < 2 || m + 7 < n4 || m + 4 > n4) {
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(malloc(size_t(m) + 1));
    if (!out) {
        return nullptr;
    }
    for (uint64_t i = 0; i < m; ++i) {
        out[i] = uint8_t(words[size_t(i / 4)] >> (8 * (i % 4)));
    }
    out[m] = 0;
    *outLength = uint32_t(m);
    return out;
}

} // namespace

uint8_t* xxtea_decrypt_with_key(const uint8_t* data, uint64_t length, const uint8_t* key, uint32_t keyLength,
                                uint32_t* outLength) {
    *outLength = 0;
    // A valid ciphertext holds at least one payload word and the length word;
    // the 32-bit length word bounds the rest.
    if (!data || length == 0 || length > UINT32_MAX) {
        return nullptr;
    }
    uint8_t keyBytes[16] = {};
    if (key) {
        memcpy(keyBytes, key, keyLength < 16 ? keyLength : 16);
    }
    std::vector<uint32_t> keyWords = xxtea_bytes_to_words(keyBytes, sizeof(keyBytes));
    std::vector<uint32_t> words = xxtea_bytes_to_words(data, length);
    xxtea_decrypt_words(words.data(), words.size(), keyWords.data());
    return xxtea_words_to_bytes(words, outLength);
}
