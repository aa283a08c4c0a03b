/*
 * Tests inflation of gzip and zlib data into a buffer that grows as needed, up to a cap. Python
 * makes the fixtures once, and inflateAll runs the engine on them and checks that every failure
 * leaves a null pointer and length 0. The cases vary the first buffer size, the cap and the damage
 * done to the input, and tell bad or cut data (Z_DATA_ERROR) from output over the cap
 * (Z_BUF_ERROR).
 */
#include "engine/foundation/Inflate.h"

#include "tests/support/ProcessMemory.h"
#include "tests/support/PythonBlobs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Bytes;
using testsupport::pythonBlobs;

// 1 MiB of text-like data, its gzip and zlib forms, a stream that needs a
// preset dictionary, and 16 MiB of zeros (a small input with a large output).
struct Fixtures {
    Bytes plain, gzip, zlib, withDictionary, zeros;
};

const Fixtures& fixtures() {
    static const Fixtures f = [] {
        auto blobs = pythonBlobs(R"(
rng = random.Random(7)
words = [bytes(rng.choice(b'abcdefghij{}":, ') for _ in range(rng.randint(2, 9))) for _ in range(400)]
plain = b' '.join(rng.choice(words) for _ in range(250000))[:1 << 20]
assert len(plain) == 1 << 20
emit(plain)
emit(gzip.compress(plain, mtime=0))
emit(zlib.compress(plain))
c = zlib.compressobj(zdict=plain[:4096])
emit(c.compress(plain[4096:8192]) + c.flush())
emit(zlib.compress(bytes(16 << 20), 9))
)");
        Fixtures out;
        // Anything but five blobs means the script failed; the fixtures then stay empty and
        // FixturesWereMade reports it.
        if (blobs.size() == 5) {
            out = {std::move(blobs[0]), std::move(blobs[1]), std::move(blobs[2]), std::move(blobs[3]),
                   std::move(blobs[4])};
        }
        return out;
    }();
    return f;
}

struct Result {
    int status;
    size_t length;
    Bytes bytes;
};

Result inflateAll(const Bytes& in, size_t hint, size_t cap = engine::kInflateOutputCap) {
    // Both outputs start with values that no failure may leave behind, so the checks in the else
    // branch prove that the engine reset them. On success the buffer belongs to the caller, which
    // copies and frees it.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    size_t length = 99;
    const int status = engine::inflateGrowing(in.data(), in.size(), &out, &length, hint, cap);
    Result r{status, length, {}};
    if (status == Z_OK) {
        r.bytes.assign(out, out + length);
        free(out);
    } else {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0u);
    }
    return r;
}

// n must not exceed b.size(), or the end iterator would lie outside the buffer.
Bytes prefix(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n));
}

} // namespace

TEST(Inflate, FixturesWereMade) {
    ASSERT_EQ(fixtures().plain.size(), 1u << 20);
    ASSERT_FALSE(fixtures().gzip.empty());
}

TEST(Inflate, GzipAndZlibInflateWhateverTheFirstSize) {
    const Fixtures& f = fixtures();
    // The output is 1 MiB, so a 1-byte start forces repeated growth, 1 << 20 fits exactly, and 3
    // << 20 needs no growth. The hint must not change the length or the bytes.
    struct Case {
        const char* name;
        const Bytes& in;
        size_t hint;
    } cases[] = {
        {"gzip from 256 KiB", f.gzip, engine::kInflateInitialSize},
        {"zlib from 256 KiB", f.zlib, engine::kInflateInitialSize},
        {"gzip from 1 byte", f.gzip, 1},
        {"gzip into the exact size", f.gzip, 1u << 20},
        {"gzip into a larger buffer", f.gzip, 3u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = inflateAll(c.in, c.hint);
        EXPECT_EQ(r.status, Z_OK);
        EXPECT_EQ(r.length, 1048576u);
        EXPECT_TRUE(r.bytes == f.plain);
    }
}

TEST(Inflate, ToBufferReturnsTheLengthOrZeroWithNull) {
    unsigned char* out = nullptr;
    ASSERT_EQ(engine::inflateToBuffer(fixtures().gzip.data(), fixtures().gzip.size(), &out), 1048576u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(memcmp(out, fixtures().plain.data(), 1u << 20), 0);
    free(out);

    const Bytes garbage = {'h', 'e', 'l', 'l', 'o'};
    out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(engine::inflateToBuffer(garbage.data(), garbage.size(), &out), 0u);
    EXPECT_EQ(out, nullptr);
}

TEST(Inflate, PresetDictionaryIsADataError) {
    // For such a stream zlib's inflate returns Z_NEED_DICT, which is neither success nor an error
    // code of its own; callers are to see a data error instead.
    EXPECT_EQ(inflateAll(fixtures().withDictionary, engine::kInflateInitialSize).status, Z_DATA_ERROR);
    unsigned char* out = nullptr;
    EXPECT_EQ(engine::inflateWithHint(fixtures().withDictionary.data(), fixtures().withDictionary.size(), &out,
                                      1024),
              0u);
    EXPECT_EQ(out, nullptr);
}

// A cut stream can never end; it must fail when the input runs out rather
// than keep doubling the buffer.
TEST(Inflate, TruncatedInputFailsWhenTheInputRunsOut) {
    const Bytes& gz = fixtures().gzip;
    // The cuts leave nothing, just the magic, the 10-byte gzip header, half the file, all but the
    // 8-byte trailer, and all but the last byte. In the last two the data itself is complete, yet
    // a missing or partial trailer still counts as failure.
    const size_t cuts[] = {0, 2, 10, gz.size() / 2, gz.size() - 8, gz.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(inflateAll(prefix(gz, cut), engine::kInflateInitialSize).status, Z_DATA_ERROR);
    }
}

TEST(Inflate, CorruptDataFails) {
    Bytes flipped = fixtures().zlib;
    // Should the changed byte still decode, the Adler-32 checksum at the end of the zlib stream
    // would expose it.
    flipped[flipped.size() / 2] ^= 0x55;
    EXPECT_EQ(inflateAll(flipped, 4096).status, Z_DATA_ERROR);
    Bytes badCheck = fixtures().gzip;
    // The trailer is a 4-byte CRC followed by a 4-byte length, so size - 6 is the third CRC byte.
    // The compressed data stays intact and the checksum alone must cause the failure.
    badCheck[badCheck.size() - 6] ^= 1; // CRC of the trailer
    EXPECT_EQ(inflateAll(badCheck, 4096).status, Z_DATA_ERROR);
}

TEST(Inflate, OutputStopsAtTheCap) {
    const Fixtures& f = fixtures();
    // The cap is inclusive: 1048576 bytes of output pass under a cap of 1048576 and fail under
    // 1048575. The zeros show that a small input is judged by its output size.
    struct Case {
        const char* name;
        const Bytes& in;
        size_t cap;
        int status;
    } cases[] = {
        {"output exactly the cap", f.gzip, 1u << 20, Z_OK},
        {"output one byte over the cap", f.gzip, (1u << 20) - 1, Z_BUF_ERROR},
        {"16 MiB of zeros under a 1 MiB cap", f.zeros, 1u << 20, Z_BUF_ERROR},
        {"16 MiB of zeros under the default cap", f.zeros, engine::kInflateOutputCap, Z_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = inflateAll(c.in, engine::kInflateInitialSize, c.cap);
        EXPECT_EQ(r.status, c.status);
        EXPECT_LE(r.length, c.cap);
    }
    unsigned char* out = nullptr;
    EXPECT_EQ(engine::inflateToBuffer(f.zeros.data(), f.zeros.size(), &out, 1u << 20), 0u);
    EXPECT_EQ(out, nullptr);
}

// Run in a fresh process so that the peak virtual size starts low: a cut
// stream whose trailer claims 4 GiB reserves about what it really inflates.
TEST(InflateDeathTest, TruncatedStreamWithHugeApparentSizeStaysSmall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes cut = prefix(fixtures().gzip, fixtures().gzip.size() / 2);
    // A gzip file ends with its uncompressed size, so four 0xFF bytes here read as 4 GiB - 1 to
    // code that trusts that field. Half the stream inflates to well under the 16 MiB of growth
    // allowed.
    std::memset(cut.data() + cut.size() - 4, 0xFF, 4);
    EXPECT_EXIT(
        {
            const long before = testsupport::vmPeakKiB();
            const Result r = inflateAll(cut, engine::kInflateInitialSize);
            const long grown = testsupport::vmPeakKiB() - before;
            fprintf(stderr, "status %d, peak grew by %ld KiB\n", r.status, grown);
            _exit(r.status == Z_DATA_ERROR && before > 0 && grown < 16 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Inflate, GzipMagic) {
    // Two bytes are enough to decide; a single byte or an empty buffer, whose data pointer may be
    // null, must give false.
    struct Case {
        Bytes bytes;
        bool gzip;
    } cases[] = {
        {{0x1F, 0x8B}, true}, {{0x1F, 0x8B, 0x08}, true}, {{0x1F}, false}, {{0x1F, 0x8C}, false}, {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::hasGzipMagic(c.bytes.data(), c.bytes.size()), c.gzip);
}
