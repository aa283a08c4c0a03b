/*
 * Unpacks CCZ buffers: checks the header, removes the XOR key stream from enciphered ones, and
 * inflates the zlib data into a new buffer of exactly the size the header states. The key stream
 * comes from one process-wide state, built on first use by enciphering a fixed block under the
 * chosen key parts. Key parts therefore have to be set before the first enciphered buffer is read.
 * After that the stream stays constant and is read without a lock.
 */
#include "engine/foundation/Ccz.h"

#include "engine/foundation/Log.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

using KeyParts = std::array<uint32_t, 4>;

constexpr size_t kKeyStreamWords = 1024;
constexpr size_t kLeadingWords = 512;
constexpr size_t kWordStride = 64;
constexpr KeyParts kTestKeyParts = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};

// The mutex settles races between setting key parts and building. Readers of stream need no lock,
// because call_once makes the finished words visible to each thread that returns from it.
struct KeyState {
    std::mutex mutex; // guards explicitParts and builtParts
    bool hasExplicitParts = false;
    KeyParts explicitParts{};
    bool built = false;
    KeyParts builtParts{};
    std::once_flag once;
    std::array<uint32_t, kKeyStreamWords> stream{};
};

KeyState& keyState() {
    static KeyState state;
    return state;
}

// Accepts either letter case and puts the first digit of each group of eight highest. The length
// is checked first, so the indexing below stays inside the text.
bool parseHexKey(const char* text, KeyParts& parts) {
    if (strlen(text) != 32) return false;
    for (size_t part = 0; part < 4; ++part) {
        uint32_t value = 0;
        for (size_t i = 0; i < 8; ++i) {
            const char c = text[part * 8 + i];
            uint32_t digit;
            if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
            else return false;
            value = value << 4 | digit;
        }
        parts[part] = value;
    }
    return true;
}

// Explicit parts win over the environment, and the environment over the test key. The caller holds
// the mutex.
KeyParts chooseKeyParts(const KeyState& state) {
    if (state.hasExplicitParts) return state.explicitParts;
    KeyParts parts = kTestKeyParts;
    if (const char* text = getenv("ENGINE_CCZ_KEY")) {
        if (!parseHexKey(text, parts)) {
            log("ENGINE_CCZ_KEY is not 32 hex digits; using the test key");
            // A bad digit in a later group is found after earlier parts were already overwritten,
            // so the whole key is put back.
            parts = kTestKeyParts;
        }
    }
    return parts;
}

// XXTEA (Corrected Block TEA) encipherment of a block in place.
void xxteaEncipher(uint32_t* v, size_t n, const KeyParts& key) {
    constexpr uint32_t kDelta = 0x9E3779B9u;
    if (n < 2) return;
    // Short blocks get more rounds: 2 words get 32, while the 1024-word stream gets 6, since 52 /
    // 1024 is 0.
    unsigned rounds = unsigned(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            // The block is treated as a ring: the last word's neighbour is v[0], already changed
            // in this round, and z carries the word just written. The result thus depends on going
            // through the words in this order.
            const uint32_t y = v[p + 1 < n ? p + 1 : 0];
            const uint32_t mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
                                ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
            z = v[p] += mx;
        }
    } while (--rounds);
}

// The stream starts from a fixed block of our own: word i is the LCG state
// after i + 1 steps of s = s * 1664525 + 1013904223 (mod 2^32) from s = 0.
// Enciphering it under the key parts gives the key stream.
void buildKeyStream(KeyState& state) {
    // Held for the whole build, so a concurrent setCczKeyParts either has its parts used here or
    // finds built set.
    std::lock_guard lock(state.mutex);
    uint32_t s = 0;
    for (uint32_t& word : state.stream) {
        s = s * 1664525u + 1013904223u;
        word = s;
    }
    state.builtParts = chooseKeyParts(state);
    xxteaEncipher(state.stream.data(), state.stream.size(), state.builtParts);
    state.built = true;
}

const std::array<uint32_t, kKeyStreamWords>& keyStream() {
    KeyState& state = keyState();
    std::call_once(state.once, buildKeyStream, std::ref(state));
    return state.stream;
}

// Words are taken in the machine's byte order; the body may sit at any
// alignment inside the caller's buffer.
void xorWord(unsigned char* bytes, size_t index, uint32_t key) {
    uint32_t word;
    memcpy(&word, bytes + index * 4, 4);
    word ^= key;
    memcpy(bytes + index * 4, &word, 4);
}

// XOR undoes itself, so a second pass over the same bytes would put the cipher back. Here count is
// in words, not bytes.
void decipherBytes(unsigned char* bytes, size_t count) {
    const auto& key = keyStream();
    const size_t leading = count < kLeadingWords ? count : kLeadingWords;
    for (size_t i = 0; i < leading; ++i) xorWord(bytes, i, key[i]);
    size_t k = kLeadingWords;
    // Word 512 takes key[512], word 576 takes key[513], and so on; after 512 such steps word 33280
    // wraps to key[0]. The words between are left as they are.
    for (size_t i = kLeadingWords; i < count; i += kWordStride) {
        xorWord(bytes, i, key[k]);
        k = (k + 1) % kKeyStreamWords;
    }
}

uint32_t readBigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t readBigEndian16(const unsigned char* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

bool setCczKeyParts(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
    KeyState& state = keyState();
    std::lock_guard lock(state.mutex);
    const KeyParts parts = {k0, k1, k2, k3};
    // Setting the parts the stream was built from still succeeds, so repeating the same setup call
    // is harmless.
    FAIL_IF(state.built && parts != state.builtParts, false,
            "CCZ key stream already built; new key parts ignored");
    state.explicitParts = parts;
    state.hasExplicitParts = true;
    return true;
}

bool isCczBuffer(const unsigned char* bytes, size_t length) {
    // The length test comes first so that no byte is read past a short buffer; inflateCczBuffer
    // also relies on it when it subtracts 12 and 16 from the length.
    return length >= kCczHeaderSize && bytes[0] == 'C' && bytes[1] == 'C' && bytes[2] == 'Z' &&
           (bytes[3] == '!' || bytes[3] == 'p');
}

void decipherCczBody(uint32_t* words, size_t count) {
    decipherBytes(reinterpret_cast<unsigned char*>(words), count);
}

int64_t inflateCczBuffer(unsigned char* bytes, size_t length, unsigned char** out, size_t maxOutput) {
    *out = nullptr;
    FAIL_IF(!isCczBuffer(bytes, length), -1, "not a CCZ buffer");
    const uint16_t type = readBigEndian16(bytes + 4);
    const uint16_t version = readBigEndian16(bytes + 6);
    FAIL_IF(type != 0, -1, "unsupported CCZ compression type %u", type);
    if (bytes[3] == '!') {
        FAIL_IF(version > 2, -1, "unsupported CCZ version %u", version);
    } else {
        FAIL_IF(version != 0, -1, "unsupported enciphered CCZ version %u", version);
        // Enciphering starts at the length field, so this must come before that field is read. A
        // 100-byte buffer gives 22 words, and up to three odd bytes at the end stay untouched. The
        // signature still says "CCZp" afterwards, so the same buffer must not be passed in again.
        decipherBytes(bytes + 12, (length - 12) / 4);
    }

    const size_t expected = readBigEndian32(bytes + 12);
    const size_t compressed = length - kCczHeaderSize;
    // Both limits apply before the allocation: 100 compressed bytes can claim at most 103200,
    // whatever the cap.
    FAIL_IF(expected > maxOutput, -1, "CCZ length %zu passes the cap of %zu", expected, maxOutput);
    FAIL_IF(expected > maxInflatedSize(compressed), -1,
            "CCZ length %zu is more than %zu bytes of data can hold", expected, compressed);

    // malloc(0) may return null, which would look like a failed allocation.
    auto* buffer = static_cast<unsigned char*>(malloc(expected > 0 ? expected : 1));
    FAIL_IF(buffer == nullptr, -1, "cannot allocate %zu bytes", expected);
    uLongf produced = expected;
    const int status = uncompress(buffer, &produced, bytes + kCczHeaderSize, compressed);
    // uncompress also reports Z_OK for a stream shorter than the buffer, so the size is compared
    // as well.
    const bool inflated = status == Z_OK && produced == expected;
    if (!inflated) free(buffer);
    FAIL_IF(!inflated, -1, "CCZ data does not inflate to its length %zu (zlib %d, %lu bytes)", expected, status,
            static_cast<unsigned long>(produced));
    *out = buffer;
    return int64_t(expected);
}

} // namespace engine
