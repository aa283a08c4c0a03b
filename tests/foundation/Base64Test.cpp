/*
 * Compares the Base64 decoder with the system's base64 tool on seeded random bytes, then pins down
 * its handling of padding, stray characters and incomplete input. One helper writes bytes to a
 * temporary file and encodes them, and another decodes into a caller-sized buffer while capturing
 * stderr. The last test covers the allocating entry point, whose result the caller frees.
 */
#include "engine/foundation/Base64.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// coreutils' encoding of the bytes, wrapped at 76 columns.
std::string coreutilsBase64(const Bytes& bytes) {
    char path[] = "/tmp/base64-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    std::string text;
    if (written) {
        text = testsupport::spawn({"base64", "-w", "76", path}).out;
    }
    unlink(path);
    return text;
}

struct Decoded {
    int status;
    std::string bytes;
    std::string stderrText;
};

Decoded decodeInto(const std::string& in) {
    std::string out(engine::base64DecodedCapacity(in.size()), '\0');
    // An arbitrary start value that the decoder has to overwrite, even when it fails; no case
    // below expects that many bytes.
    size_t length = 12345;
    testing::internal::CaptureStderr();
    const int status = engine::base64DecodeInto(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                                                reinterpret_cast<unsigned char*>(out.data()), &length);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(length, out.size());
    out.resize(length);
    return {status, out, err};
}

} // namespace

TEST(Base64, DecodesWhatCoreutilsEncodes) {
    std::mt19937 rng(42);
    // 57 bytes fill one 76-digit line (57 / 3 * 4), so 56, 57 and 58 lie around the first wrap.
    for (size_t size : {0, 1, 2, 3, 4, 5, 56, 57, 58, 1000, 3001}) {
        SCOPED_TRACE(size);
        Bytes bytes(size);
        for (auto& b : bytes) b = static_cast<unsigned char>(rng());
        const std::string text = coreutilsBase64(bytes);
        if (size > 57) {
            // Empty text from a failed run is caught here too: find returns npos, and size() - 1
            // wraps to the same value.
            ASSERT_NE(text.find('\n'), text.size() - 1) << "input should span several lines";
        }

        unsigned char* out = nullptr;
        const size_t length =
            engine::base64Decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(out, out + length), bytes);
        free(out);
    }
}

TEST(Base64, PaddingTable) {
    // A digit carries 6 bits. "QUI=" holds 18, which is two bytes with 2 bits left over, while
    // "Q=" holds 6, 2 short of a byte. The "RE" in "QUJDRE" has enough bits for a byte, yet
    // without "=" it yields none.
    struct Case {
        const char* in;
        int status;
        std::string bytes;
    } cases[] = {
        {"QUJD", 0, "ABC"},       // four digits: three bytes
        {"QQ==", 0, "A"},         // two digits and "=": one byte
        {"QUI=", 0, "AB"},        // three digits and "=": two bytes
        {"QUJDRE", 0, "ABC"},     // no "=": the partial group is dropped
        {"QUJD\r\nQUJD", 0, "ABCABC"},
        {"Q U*J-D", 0, "ABC"},    // characters outside the alphabet are skipped
        {"QUJD=QUJD", 0, "ABC"},  // decoding stops at "="
        {"", 0, ""},
        {"Q=", 1, ""},            // one digit and "=": at least 2 bits missing
        {"QUJDQ=", 1, "ABC"},     // the length counts what was written before the error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Decoded d = decodeInto(c.in);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.bytes, c.bytes);
        EXPECT_EQ(d.stderrText, c.status ? "base64Decode: encoding incomplete: at least 2 bits missing\n" : "");
    }
}

TEST(Base64, DecodeAllocatesOrFailsWithNull) {
    const std::string good = "aGVsbG8=";
    unsigned char* out = nullptr;
    ASSERT_EQ(engine::base64Decode(reinterpret_cast<const unsigned char*>(good.data()), good.size(), &out), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "hello");
    free(out);

    const std::string bad = "aGVsb=";
    testing::internal::CaptureStderr();
    // "aGVs" is a full group, but "b" alone before "=" is not enough for a byte. out still holds
    // the address freed above, so the null check below shows that the failing call wrote to it.
    EXPECT_EQ(engine::base64Decode(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), &out), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, nullptr);
}
