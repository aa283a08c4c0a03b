// The unpack step against a Python reference written from the rules (ceil
// premultiply, row flip at the unpack alignment, the auto-alignment choice).

#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/PixelUnpack.h"
#include "platform/gl/Surface.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks how WebGL pixel data is flipped, premultiplied, sized and aligned before upload. An
// embedded Python script computes expected bytes and alignments; the C++ side writes it to a
// temporary file, runs it in one of three modes and parses its printed lines. The flip and
// premultiply flags reach the unpack functions through the GL state cache rather than as
// arguments, so a test sets them there before calling. Size limits, rejected inputs and the
// traffic to GL are checked against hand-written values instead, the last of these on a real
// surface.
constexpr GLenum kFlipY = 0x9240;
constexpr GLenum kPremultiplyAlpha = 0x9241;

// Output is line based: "premultiply" prints two hex dumps, "unpack" one case per line with its
// source and result, "align" one choice per line. An empty buffer prints as "-" so that
// whitespace-separated parsing still finds a field. The generator has a fixed seed, which keeps
// the source bytes the same from run to run. The last row carries no padding, and gaps between
// rows stay zero in the result.
const char* const kReference = R"PY(
import random, sys

UB, S565, S4444, S5551 = 0x1401, 0x8363, 0x8033, 0x8034
ALPHA, RGB, RGBA, L, LA = 0x1906, 0x1907, 0x1908, 0x1909, 0x190A
CHANNELS = {ALPHA: 1, RGB: 3, RGBA: 4, L: 1, LA: 2}

def ceil_div(n, d):
    return -(-n // d)

def bpp(fmt, typ):
    return 2 if typ in (S565, S4444, S5551) else CHANNELS[fmt]

def hexed(data):
    return data.hex() if data else "-"

def premultiply_row(row, fmt):
    step = CHANNELS[fmt]
    out = bytearray(row)
    for p in range(0, len(row), step):
        a = row[p + step - 1]
        for c in range(step - 1):
            out[p + c] = ceil_div(a * row[p + c], 255)
    return out

mode = sys.argv[1]
if mode == "premultiply":
    rgba = bytearray()
    for a in range(256):
        for v in range(256):
            rgba += bytes([v, 255 - v, (v * 7) % 256, a])
    la = bytearray()
    for a in range(256):
        for v in range(256):
            la += bytes([v, a])
    print(hexed(premultiply_row(rgba, RGBA)))
    print(hexed(premultiply_row(la, LA)))
elif mode == "unpack":
    rng = random.Random(8)
    cases = []
    for fmt, typ in ((RGB, UB), (RGBA, UB), (L, UB), (LA, UB), (ALPHA, UB), (RGB, S565), (RGBA, S4444)):
        for width in (1, 3):
            for height in (0, 1, 2, 3):
                for align in (1, 4):
                    cases.append((fmt, typ, width, height, align, 1, 0))
    for fmt in (RGBA, LA):
        for flip in (0, 1):
            cases.append((fmt, UB, 3, 3, 4, flip, 1))
    cases.append((RGBA, S4444, 2, 2, 1, 0, 1))
    for fmt, typ, width, height, align, flip, premul in cases:
        row = width * bpp(fmt, typ)
        stride = ceil_div(row, align) * align
        size = (height - 1) * stride + row if height else 0
        src = bytes(rng.randrange(256) for _ in range(size))
        dst = bytearray(size)
        for i in range(height):
            j = height - 1 - i if flip and fmt in (RGB, RGBA, L, LA) else i
            line = src[j * stride: j * stride + row]
            if premul and typ == UB and fmt in (RGBA, LA):
                line = premultiply_row(line, fmt)
            dst[i * stride: i * stride + row] = line
        print(fmt, typ, width, height, align, flip, premul, hexed(src), hexed(dst))
elif mode == "align":
    for fmt, typ in ((ALPHA, UB), (RGB, UB), (RGBA, UB), (L, UB), (LA, UB), (RGB, S565), (RGBA, S4444), (RGBA, S5551)):
        for width in range(0, 41):
            row = width * bpp(fmt, typ)
            print(fmt, typ, width, next(a for a in (8, 4, 2, 1) if row % a == 0))
)PY";

// Two hex digits make one byte, and "-" gives an empty vector. An odd trailing digit is dropped.
std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> bytes;
    if (text == "-") return bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The reference's output for one mode, one string per line.
std::vector<std::string> reference(const std::string& mode) {
    // One file per process: ctest runs these tests side by side.
    std::string script = testsupport::tempPath("pixel_unpack_reference.py");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << kReference;
    std::vector<std::string> lines;
    testsupport::Spawned reference = testsupport::spawn({"/usr/bin/python3", script, mode});
    // A failed run gives no lines, so the callers' checks on the line count fail instead of their
    // loops passing over nothing.
    if (reference.status != 0) return {};
    std::istringstream stream(reference.out);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The cache outlives a single test, so it is reset on both sides to keep flags and alignment set
// by one test out of the next.
class PixelUnpackTest : public ::testing::Test {
protected:
    void SetUp() override { glStateCacheReset(); }
    void TearDown() override { glStateCacheReset(); }
};

// Covers all 65536 pairs of alpha and value, for RGBA into a second buffer and for
// luminance-alpha.
TEST_F(PixelUnpackTest, PremultiplyRoundsUpLikeTheReference) {
    auto lines = reference("premultiply");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<uint8_t> rgba, la;
    // Alpha is the outer loop and value the inner one, as in the script, or the byte positions
    // would not match. The cast of v * 7 wraps just like the script's modulo 256.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t v = 0; v < 256; ++v) {
            rgba.insert(rgba.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v * 7), uint8_t(a)});
            la.insert(la.end(), {uint8_t(v), uint8_t(a)});
        }
    std::vector<uint8_t> out(rgba.size());
    webglPremultiplyPixels(rgba.data(), out.data(), GL_RGBA, 256, 256);
    EXPECT_EQ(out, unhex(lines[0]));
    webglPremultiplyPixels(la.data(), la.data(), GL_LUMINANCE_ALPHA, 256, 256); // in place
    EXPECT_EQ(la, unhex(lines[1]));

    // Named entries [alpha][value], read from the RGBA red channel.
    struct Entry { int alpha, value, expected; };
    // The 128 x 128 entry pins the rounding: 16384 / 255 is about 64.25, so rounding up gives 65
    // where truncating or rounding to nearest gives 64. Its red byte is at (128 * 256 + 128) * 4 =
    // 131584.
    for (Entry e : {Entry{255, 255, 255}, {128, 255, 128}, {1, 1, 1}, {0, 200, 0}, {128, 128, 65}})
        EXPECT_EQ(out[(e.alpha * 256 + e.value) * 4], e.expected) << e.alpha << " x " << e.value;
}

TEST_F(PixelUnpackTest, PremultiplyLeavesOtherFormatsAndEmptySizesAlone) {
    // Read as RGBA, the first pixel has alpha 40, so premultiplying it would turn 10 into 2. A
    // call that wrongly processed a pixel would therefore show.
    std::vector<uint8_t> pixels = {10, 20, 30, 40, 50, 60};
    auto before = pixels;
    webglPremultiplyPixels(pixels.data(), pixels.data(), GL_RGB, 2, 1);
    webglPremultiplyPixels(pixels.data(), pixels.data(), GL_RGBA, -1, 1);
    webglPremultiplyPixels(pixels.data(), pixels.data(), GL_RGBA, 1, 0);
    EXPECT_EQ(pixels, before);
}

TEST_F(PixelUnpackTest, FlipAndPremultiplyIntoACopyMatchTheReference) {
    auto lines = reference("unpack");
    // The script builds 117 cases; the bound catches a failed or cut-off run.
    ASSERT_GT(lines.size(), 100u);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.substr(0, 60));
        std::istringstream fields(line);
        unsigned format = 0, type = 0;
        int width = 0, height = 0, alignment = 0, flip = 0, premultiply = 0;
        std::string sourceHex, expectedHex;
        fields >> format >> type >> width >> height >> alignment >> flip >> premultiply >> sourceHex >> expectedHex;
        ASSERT_FALSE(fields.fail());
        glStateCachePixelStorei(kFlipY, flip);
        glStateCachePixelStorei(kPremultiplyAlpha, premultiply);
        const auto source = unhex(sourceHex);
        const auto expected = unhex(expectedHex);
        // The reported size must equal the script's, including 0 for height 0 and no padding after
        // the last row.
        ASSERT_EQ(int64_t(source.size()), webglUnpackImageSize(format, type, width, height, alignment));

        // The caller's array stays as it was; the copy gets the result.
        auto script = source;
        // Starts zeroed like the script's result, so comparing whole buffers also proves that the
        // gaps between rows are not written.
        std::vector<uint8_t> scratch(source.size());
        webglUnpackPixelsInto(format, type, width, height, alignment, script.data(), scratch.data());
        EXPECT_EQ(script, source);
        EXPECT_EQ(scratch, expected);
        // The same result in place; only the row bytes count, not the gaps.
        webglUnpackPixelsInto(format, type, width, height, alignment, script.data(), script.data());
        const size_t rowBytes = size_t(width) * webglBytesPerPixel(format, type);
        // Rounds the row up to the alignment: 3 RGB pixels are 9 bytes, and at alignment 4 the
        // stride is (9 + 3) / 4 * 4 = 12.
        const size_t stride = (rowBytes + alignment - 1) / alignment * alignment;
        // With three such rows the buffer holds 33 bytes and begin takes 0, 12 and 24, so the last
        // comparison ends exactly at the buffer's end. An empty image skips the loop.
        for (size_t begin = 0; begin < script.size(); begin += stride)
            EXPECT_TRUE(std::equal(script.begin() + begin, script.begin() + begin + rowBytes, expected.begin() + begin));
        // The in-place form of tightly packed rows.
        if (alignment == 1) {
            auto packed = source;
            // This form takes no alignment, so it fits only sources without row gaps, and the
            // whole buffer can be compared.
            webglFlipAndPremultiplyPixels(format, type, width, height, packed.data());
            EXPECT_EQ(packed, expected);
        }
    }
}

TEST_F(PixelUnpackTest, CopyIsNeededOnlyWhenAFlagChangesThePixels) {
    struct Case { bool flip, premultiply; GLenum format, type; bool expected; };
    // A set flag is not enough: flipping does not count for GL_ALPHA, and premultiplying counts
    // only for byte formats that have both colour and alpha.
    const Case cases[] = {
        {false, false, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {true, false, GL_RGBA, GL_UNSIGNED_BYTE, true},
        {true, false, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true},
        {true, false, GL_ALPHA, GL_UNSIGNED_BYTE, false},
        {false, true, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true},
        {false, true, GL_RGB, GL_UNSIGNED_BYTE, false},
        {false, true, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
    };
    for (const auto& c : cases) {
        glStateCachePixelStorei(kFlipY, c.flip);
        glStateCachePixelStorei(kPremultiplyAlpha, c.premultiply);
        EXPECT_EQ(webglUnpackChangesPixels(c.format, c.type), c.expected)
            << c.flip << c.premultiply << " 0x" << std::hex << c.format << " 0x" << c.type;
    }
}

TEST_F(PixelUnpackTest, AutoAlignmentMatchesTheReference) {
    auto lines = reference("align");
    // Eight format and type pairs, each with widths 0 to 40.
    ASSERT_EQ(lines.size(), 8u * 41u);
    for (const auto& line : lines) {
        std::istringstream fields(line);
        unsigned format = 0, type = 0;
        int width = 0, expected = 0;
        fields >> format >> type >> width >> expected;
        // The choice is the largest of 8, 4, 2 and 1 that divides the row's bytes. Three RGB byte
        // pixels make 9 bytes and give 1; width 0 gives 8, since 8 divides 0.
        EXPECT_EQ(webglAutoUnpackAlignmentFor(width, format, type), expected) << line;
    }
}

TEST_F(PixelUnpackTest, ImageSizeCountsTheAlignedRowsIn64Bits) {
    // An expected -1 marks rejected input: a negative dimension, an alignment of 3, or an
    // unsupported type or format. A zero width is valid and gives 0.
    struct Case { GLenum format, type; GLsizei width, height; GLint alignment; int64_t expected; };
    const Case cases[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, 4, 16},
        {GL_RGB, GL_UNSIGNED_BYTE, 3, 3, 4, 33}, // two rows padded to 12, the last 9
        {GL_RGB, GL_UNSIGNED_BYTE, 3, 3, 1, 27},
        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 2, 4, 8},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 2, 4, 8},
        {GL_ALPHA, GL_UNSIGNED_BYTE, 5, 2, 8, 13},
        {GL_RGBA, GL_UNSIGNED_BYTE, 1 << 29, 2, 4, int64_t(1) << 32}, // wraps to 0 in 32 bits
        {GL_RGBA, GL_UNSIGNED_BYTE, 0, 5, 4, 0},
        {GL_RGBA, GL_UNSIGNED_BYTE, -1, 2, 4, -1},
        {GL_RGBA, GL_UNSIGNED_BYTE, 2, -1, 4, -1},
        {GL_RGBA, GL_UNSIGNED_BYTE, 2, 2, 3, -1},
        {GL_RGBA, GL_FLOAT, 2, 2, 4, -1},
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 2, 2, 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webglUnpackImageSize(c.format, c.type, c.width, c.height, c.alignment), c.expected)
            << "0x" << std::hex << c.format << " " << std::dec << c.width << "x" << c.height << " @" << c.alignment;
}

TEST_F(PixelUnpackTest, AutoAlignmentReachesGLOnlyWhenItChanges) {
    // Stays in scope for the whole test because the GL calls below need its context.
    auto surface = platform::Surface::create(platform::SurfaceOptions{});
    ASSERT_NE(surface, nullptr);
    glStateCacheReset();
    // A 9-byte row selects alignment 1, which must show up both in GL and in the cache.
    webglAutoUnpackAlignment(3, GL_RGB, GL_UNSIGNED_BYTE);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(glStateCacheUnpackAlignment(), 1);
    // Behind the cache's back: an unchanged choice must not reach GL.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // A 5-byte row selects 1 again, which the cache already holds, so the 2 set directly in GL
    // must survive.
    webglAutoUnpackAlignment(5, GL_LUMINANCE, GL_UNSIGNED_BYTE);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 2);
    // An 8-byte row selects 8, which differs from the cached 1 and so must reach GL.
    webglAutoUnpackAlignment(2, GL_RGBA, GL_UNSIGNED_BYTE);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8);
}

} // namespace
