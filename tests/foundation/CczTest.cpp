/*
 * Tests reading of CCZ files, a 16-byte header followed by a zlib stream, in plain and enciphered
 * form. Python makes the plain fixtures; a reference XXTEA in this code builds a key stream and
 * masks them, so the engine's deciphering is checked against a separate implementation. The engine
 * fixes its key once its stream is built, so tests that share a process use the same key, and
 * those that need an unbuilt stream or a low memory peak run in child processes.
 */
#include "engine/foundation/Ccz.h"

#include "tests/support/ProcessMemory.h"
#include "tests/support/PythonBlobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Bytes;
using testsupport::pythonBlobs;

// Plain CCZ files (version 2) made by Python: a small text one and a large
// random one whose body is long enough for the key-stream index to wrap.
struct Fixture {
    Bytes plain, ccz;
};

const std::vector<Fixture>& fixtures() {
    // Python runs once per process, on first use. The blobs come in pairs, plain data and then its
    // CCZ form; if Python yields fewer, the vector is shorter, which FixturesWereMade reports.
    static const std::vector<Fixture> f = [] {
        auto blobs = pythonBlobs(R"(
def ccz(data):
    return struct.pack('>4sHHII', b'CCZ!', 0, 2, 0, len(data)) + zlib.compress(data)
small = b'{"frames": {"hero.png": [0, 0, 64, 64]}}\n' * 300
large = random.Random(3).randbytes(200000)
for data in (small, large):
    emit(data)
    emit(ccz(data))
)");
        std::vector<Fixture> out;
        for (size_t i = 0; i + 1 < blobs.size(); i += 2) out.push_back({blobs[i], blobs[i + 1]});
        return out;
    }();
    return f;
}

using Key = std::array<uint32_t, 4>;
// Tests that run in the main process must set this key and no other: after the first deciphering,
// setCczKeyParts refuses different parts, whatever the test order.
constexpr Key kKey = {0xA5A5A5A5u, 0x12345678u, 0x0BADF00Du, 0xCAFEBABEu};
// Expected when ENGINE_CCZ_KEY is not exactly 32 hex digits; also serves as the wrong key in
// EncipheredHeaderRules.
constexpr Key kDefaultTestKey = {0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u};

// Reference XXTEA (Corrected Block TEA) encipherment.
#define MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)))
void referenceXxtea(uint32_t* v, uint32_t n, const Key& key) {
    uint32_t y, z, sum = 0, p, e;
    // With the 1024 words used here this is 6 + 52 / 1024 = 6 rounds. n must be at least 1.
    uint32_t rounds = 6 + 52 / n;
    z = v[n - 1];
    do {
        sum += 0x9E3779B9u;
        e = (sum >> 2) & 3;
        // z carries the word just updated and y the one that follows. p is declared outside the
        // loop because the last step, which wraps round to v[0], needs it to be n - 1.
        for (p = 0; p < n - 1; p++) {
            y = v[p + 1];
            z = v[p] += MX;
        }
        y = v[0];
        z = v[n - 1] += MX;
    } while (--rounds);
}
#undef MX

// The documented starting block (LCG words) enciphered under the key.
std::vector<uint32_t> referenceKeyStream(const Key& key) {
    std::vector<uint32_t> stream(1024);
    uint32_t s = 0;
    // Unsigned arithmetic wraps modulo 2^32. Starting from s = 0, the first word is 1013904223,
    // and each word seeds the next.
    for (uint32_t& w : stream) w = s = s * 1664525u + 1013904223u;
    referenceXxtea(stream.data(), 1024, key);
    return stream;
}

// Key-stream word that masks body word i, or -1 for words left clear.
int keyIndexFor(size_t i) {
    if (i < 512) return int(i);
    if ((i - 512) % 64 != 0) return -1;
    // Past word 512 one word in 64 is masked, each with the next key word: word 512 uses 512 and
    // word 576 uses 513. Word 33280 (512 + 64 * 512) reaches 1024 and wraps to key word 0.
    return int((512 + (i - 512) / 64) % 1024);
}

// XOR masking is its own inverse: this enciphers what the engine deciphers.
void maskWords(unsigned char* bytes, size_t count, const std::vector<uint32_t>& stream) {
    for (size_t i = 0; i < count; ++i) {
        const int k = keyIndexFor(i);
        if (k < 0) continue;
        uint32_t w;
        // Copying through a local word avoids any demand on the alignment of bytes, and keeps the
        // word in host byte order, as in the engine's uint32_t view.
        memcpy(&w, bytes + 4 * i, 4);
        w ^= stream[size_t(k)];
        memcpy(bytes + 4 * i, &w, 4);
    }
}

Bytes encipheredFrom(const Bytes& plainCcz, const Key& key) {
    Bytes out = plainCcz;
    out[3] = 'p';
    out[6] = out[7] = 0; // enciphered files are version 0
    // Masking starts at byte 12, so the length field is body word 0 and is enciphered with the
    // rest. The division drops a remainder of one to three bytes, which stay clear.
    maskWords(out.data() + 12, (out.size() - 12) / 4, referenceKeyStream(key));
    return out;
}

// For example, 255 << 20 is 0x0FF00000 and is stored as 0F F0 00 00. The buffer must already reach
// at + 4.
void putBigEndian32(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

struct Read {
    int64_t length;
    Bytes bytes;
};

// Takes the file by value, so nothing the engine does to the bytes reaches the shared fixtures.
// out starts as a non-null dummy, so the null check proves that a failing call wrote to it; on
// success the buffer is copied and freed here.
Read readCcz(Bytes ccz, size_t cap = engine::kInflateOutputCap) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    Read r{engine::inflateCczBuffer(ccz.data(), ccz.size(), &out, cap), {}};
    if (r.length >= 0) {
        r.bytes.assign(out, out + r.length);
        free(out);
    } else {
        EXPECT_EQ(out, nullptr);
    }
    return r;
}

} // namespace

TEST(Ccz, FixturesWereMade) {
    ASSERT_EQ(fixtures().size(), 2u);
}

TEST(Ccz, RecognisesTheTwoSignatures) {
    // The signature plus 12 zeros makes exactly the 16 bytes of a header; one byte less is refused
    // even with a good signature.
    struct Case {
        std::string bytes;
        bool ccz;
    } cases[] = {
        {std::string("CCZ!") + std::string(12, '\0'), true},
        {std::string("CCZp") + std::string(12, '\0'), true},
        {std::string("CCZ!") + std::string(11, '\0'), false}, // 15 bytes
        {std::string("CCZx") + std::string(12, '\0'), false},
        {std::string("CCz!") + std::string(12, '\0'), false},
        {std::string("XCZ!") + std::string(12, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 4) + " " + std::to_string(c.bytes.size()));
        EXPECT_EQ(engine::isCczBuffer(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
                  c.ccz);
    }
}

TEST(Ccz, PlainHeaderTable) {
    ASSERT_FALSE(fixtures().empty());
    const Fixture& f = fixtures()[0];
    const uint32_t n = uint32_t(f.plain.size());
    // Edits a fresh copy, so each row differs from the valid file in one respect. Bytes 4-5 hold
    // the compression type, 6-7 the version and 12-15 the length, all big-endian: setting byte 6
    // to 1 turns version 2 into 0x0102.
    auto with = [&](auto edit) {
        Bytes b = f.ccz;
        edit(b);
        return b;
    };
    struct Case {
        const char* name;
        Bytes ccz;
        size_t cap;
        bool ok;
    } cases[] = {
        {"as made (version 2)", f.ccz, engine::kInflateOutputCap, true},
        {"version 0", with([](Bytes& b) { b[7] = 0; }), engine::kInflateOutputCap, true},
        {"version 3", with([](Bytes& b) { b[7] = 3; }), engine::kInflateOutputCap, false},
        {"version 0x0102", with([](Bytes& b) { b[6] = 1; }), engine::kInflateOutputCap, false},
        {"compression type 1", with([](Bytes& b) { b[5] = 1; }), engine::kInflateOutputCap, false},
        {"unknown signature", with([](Bytes& b) { b[3] = 'x'; }), engine::kInflateOutputCap, false},
        {"length one more", with([&](Bytes& b) { putBigEndian32(b, 12, n + 1); }), engine::kInflateOutputCap,
         false},
        {"length one less", with([&](Bytes& b) { putBigEndian32(b, 12, n - 1); }), engine::kInflateOutputCap,
         false},
        {"length 4 GiB - 1", with([](Bytes& b) { putBigEndian32(b, 12, 0xFFFFFFFFu); }), size_t(1) << 40, false},
        {"length over the cap", f.ccz, n - 1, false},
        {"length exactly the cap", f.ccz, n, true},
        {"body cut short", with([](Bytes& b) { b.resize(b.size() - 10); }), engine::kInflateOutputCap, false},
        {"header only", with([](Bytes& b) { b.resize(16); }), engine::kInflateOutputCap, false},
        {"15 bytes", with([](Bytes& b) { b.resize(15); }), engine::kInflateOutputCap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readCcz(c.ccz, c.cap);
        if (c.ok) {
            EXPECT_EQ(r.length, int64_t(n));
            EXPECT_TRUE(r.bytes == f.plain);
        } else {
            EXPECT_EQ(r.length, -1);
        }
    }
}

TEST(Ccz, EncipheredRoundTripAgainstReferenceXxtea) {
    ASSERT_TRUE(engine::setCczKeyParts(kKey[0], kKey[1], kKey[2], kKey[3]));
    ASSERT_EQ(fixtures().size(), 2u);
    // Word 33280 is the first to wrap, so the body must have more words than that. The 200000
    // random bytes hardly compress and give about 50000.
    ASSERT_GT((fixtures()[1].ccz.size() - 12) / 4, 512u + 64u * 512u) << "large fixture must wrap the key stream";
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.plain.size());
        const Read r = readCcz(encipheredFrom(f.ccz, kKey));
        EXPECT_EQ(r.length, int64_t(f.plain.size()));
        EXPECT_TRUE(r.bytes == f.plain);
    }
}

TEST(Ccz, EncipheredHeaderRules) {
    ASSERT_TRUE(engine::setCczKeyParts(kKey[0], kKey[1], kKey[2], kKey[3]));
    const Fixture& f = fixtures().at(0);
    // Bytes 5 and 7 lie before the masked part, so they can be changed after enciphering.
    Bytes versionOne = encipheredFrom(f.ccz, kKey);
    versionOne[7] = 1;
    EXPECT_EQ(readCcz(versionOne).length, -1);
    Bytes typeOne = encipheredFrom(f.ccz, kKey);
    typeOne[5] = 1;
    EXPECT_EQ(readCcz(typeOne).length, -1);
    // Under another key the length field deciphers to garbage: refused.
    EXPECT_EQ(readCcz(encipheredFrom(f.ccz, kDefaultTestKey)).length, -1);
}

TEST(Ccz, DecipherBodyMatchesTheReferencePattern) {
    ASSERT_TRUE(engine::setCczKeyParts(kKey[0], kKey[1], kKey[2], kKey[3]));
    const auto stream = referenceKeyStream(kKey);
    // 511, 512 and 513 surround the end of the fully masked stretch, and 40000 goes past the wrap
    // at word 33280.
    for (size_t count : {size_t(0), size_t(1), size_t(511), size_t(512), size_t(513), size_t(40000)}) {
        SCOPED_TRACE(count);
        std::vector<uint32_t> words(count, 0x5A5A5A5Au);
        engine::decipherCczBody(words.data(), words.size());
        for (size_t i = 0; i < count; ++i) {
            const int k = keyIndexFor(i);
            ASSERT_EQ(words[i], k < 0 ? 0x5A5A5A5Au : 0x5A5A5A5Au ^ stream[size_t(k)]) << "word " << i;
        }
    }
}

TEST(Ccz, KeyPartsCannotChangeOnceTheStreamIsBuilt) {
    ASSERT_TRUE(engine::setCczKeyParts(kKey[0], kKey[1], kKey[2], kKey[3]));
    uint32_t word = 0;
    // Forces the key stream to be built, if an earlier test has not done so. After that, repeating
    // the same parts succeeds and other parts are refused.
    engine::decipherCczBody(&word, 1);
    EXPECT_TRUE(engine::setCczKeyParts(kKey[0], kKey[1], kKey[2], kKey[3]));
    EXPECT_FALSE(engine::setCczKeyParts(1, 2, 3, 4));
}

// The key parts come from ENGINE_CCZ_KEY when nothing set them; each case
// runs in a fresh process, where the key stream is not built yet.
TEST(CczDeathTest, KeyPartsFromTheEnvironment) {
    // This style starts the test binary again for the child instead of continuing from a plain
    // fork, which would inherit a key stream built by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        Key key;
    } cases[] = {
        {"a5a5a5a512345678 0badf00dcafebabe", kDefaultTestKey}, // not 32 hex digits
        {"A5A5A5A5123456780badf00dCAFEBABE", kKey},
        {"A5A5A5A5", kDefaultTestKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EXIT(
            {
                setenv("ENGINE_CCZ_KEY", c.value, 1);
                std::vector<uint32_t> words(600, 0);
                engine::decipherCczBody(words.data(), words.size());
                const auto stream = referenceKeyStream(c.key);
                bool same = true;
                for (size_t i = 0; i < words.size(); ++i) {
                    // The words start at zero, so a masked word becomes the key word itself. 600
                    // words cover the full stretch, masked words 512 and 576, and clear ones
                    // between.
                    const int k = keyIndexFor(i);
                    same = same && words[i] == (k < 0 ? 0u : stream[size_t(k)]);
                }
                _exit(same ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Several image workers may read the first enciphered file at once; each
// must see the whole key stream. Fresh process: the stream is built here.
TEST(CczDeathTest, FirstUseFromManyThreads) {
    // Each thread deciphers 512 zero words, all of them masked, so a correct result equals the
    // start of the stream; a half-built stream would show as a difference.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            engine::setCczKeyParts(kKey[0], kKey[1], kKey[2], kKey[3]);
            std::vector<std::vector<uint32_t>> results(8, std::vector<uint32_t>(512, 0));
            std::vector<std::thread> threads;
            for (auto& words : results)
                threads.emplace_back([&words] { engine::decipherCczBody(words.data(), words.size()); });
            for (auto& t : threads) t.join();
            const auto stream = referenceKeyStream(kKey);
            bool same = true;
            for (const auto& words : results)
                same = same && std::equal(words.begin(), words.end(), stream.begin());
            _exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A header claiming 255 MiB over a few bytes of data is refused before any
// allocation; run in a fresh process so that the peak virtual size starts low.
TEST(CczDeathTest, HugeClaimedLengthIsNotAllocated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Fetched before the child takes its first reading, so the fixtures' own memory is not
    // counted. The peak does not drop when memory is freed, so even a brief 255 MiB buffer would
    // exceed the 64 MiB limit.
    Bytes ccz = fixtures().at(0).ccz;
    putBigEndian32(ccz, 12, 255u << 20);
    EXPECT_EXIT(
        {
            const long before = testsupport::vmPeakKiB();
            const int64_t length = readCcz(ccz).length;
            const long grown = testsupport::vmPeakKiB() - before;
            _exit(length == -1 && before > 0 && grown < 64 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
