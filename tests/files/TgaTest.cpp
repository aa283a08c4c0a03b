// The TGA reader against files written by Pillow (8, 24 and 32 bits, raw and
// run-length, either row order, with an ID field) and by Python struct
// (16 bits, a colour map, truncated and hostile headers).
#include "engine/files/TgaReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FileUtilsTestSupport.h"
#include "ImageTestSupport.h"
#include "engine/files/Image.h"

namespace {

using engine::Image;
using filetest::readFile;

// Expected pixels: the picture with its bottom row first, which is the order
// scripts get TGA rows in.
const char* const kFixtures = R"PY(
import os, struct, sys
from PIL import Image
d = sys.argv[1]
W, H = 13, 7
def put(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
def bottom_first(im):
    return im.transpose(Image.Transpose.FLIP_TOP_BOTTOM).tobytes()

rgba = Image.new('RGBA', (W, H))
# Runs of equal pixels so that run-length files hold run packets as well as raw ones.
rgba.putdata([((x // 3) * 40 % 256, y * 30 % 256, (x * y) % 256, 255 - x * 9) for y in range(H) for x in range(W)])
pictures = {'rgba': rgba, 'rgb': rgba.convert('RGB'), 'l': rgba.convert('L')}
for mode, im in pictures.items():
    put(mode + '.expected', bottom_first(im))
    for rle in (False, True):
        if mode == 'l' and rle:
            continue
        for top_down in (False, True):
            name = '%s-%s-%s.tga' % (mode, 'rle' if rle else 'raw', 'top' if top_down else 'bottom')
            im.save(os.path.join(d, name), compression='tga_rle' if rle else None,
                    orientation=1 if top_down else -1, id_section=b'made by the test')
rgba.convert('L').save(os.path.join(d, 'grey-rle.tga'), compression='tga_rle')

# 16-bit A1R5G5B5 pixels, bottom row first as stored.
pixels = [((x * 2477 + y * 131) & 0xFFFF) for y in range(H) for x in range(W)]
stored = b''.join(struct.pack('<H', p) for p in pixels)
put('rgb16.expected', stored)
def header(kind, depth, descriptor=0, id_field=b'', colour_map=None):
    map_type, map_length, map_bits = (1, len(colour_map) // 3, 24) if colour_map else (0, 0, 0)
    return struct.pack('<BBBHHBHHHHBB', len(id_field), map_type, kind, 0, map_length, map_bits,
                       0, 0, W, H, depth, descriptor) + id_field + (colour_map or b'')
put('rgb16-raw.tga', header(2, 16, id_field=b'id') + stored)
# Raw packets of up to 128 pixels.
rle = b''
for i in range(0, len(pixels), 128):
    chunk = pixels[i:i + 128]
    rle += bytes([len(chunk) - 1]) + b''.join(struct.pack('<H', p) for p in chunk)
put('rgb16-rle.tga', header(10, 16) + rle)
# A colour map the true-colour pixels do not use, but which sits before them.
put('rgb16-colourmap.tga', header(2, 16, colour_map=bytes(range(12))) + stored)
put('colour-mapped.tga', header(1, 8, colour_map=bytes(6)) + bytes(W * H))
put('huge.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 65535, 65535, 32, 0) + bytes(64))
put('huge-rle.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 65535, 65535, 32, 0) + b'\xff' + bytes(4))
put('odd-depth.tga', header(2, 15) + bytes(W * H * 2))
)PY";

using imagetest::ImagePtr;
using imagetest::decode;
using imagetest::pixelsOf;

// The Python script runs once for the suite, and the tests share its files by name. They change
// only copies of the bytes in memory.
class TgaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new filetest::ScratchDir;
        ASSERT_EQ(filetest::python(kFixtures, {dir->path()}), 0);
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string fixture(const std::string& name) { return readFile(*dir / name); }

    // A pointer, so that the folder is created when the suite starts and destroyed when it ends,
    // not during static initialisation.
    static filetest::ScratchDir* dir;
};

filetest::ScratchDir* TgaTest::dir = nullptr;

TEST_F(TgaTest, DecodesEverySupportedKind) {
    struct Case {
        // Files that differ only in row order or packing share one expected picture. As that
        // picture has its bottom row first, rows of the "top" files must be reversed. The rgb16
        // files must give the stored 16-bit values unchanged, after the reader has passed the ID
        // field or colour map in front of them.
        const char* file;
        const char* expected;
        Image::PixelFormat format;
    };
    const Case cases[] = {
        {"rgba-raw-bottom.tga", "rgba", Image::PixelFormat::RGBA8888},
        {"rgba-raw-top.tga", "rgba", Image::PixelFormat::RGBA8888},
        {"rgba-rle-bottom.tga", "rgba", Image::PixelFormat::RGBA8888},
        {"rgba-rle-top.tga", "rgba", Image::PixelFormat::RGBA8888},
        {"rgb-raw-bottom.tga", "rgb", Image::PixelFormat::RGB888},
        {"rgb-raw-top.tga", "rgb", Image::PixelFormat::RGB888},
        {"rgb-rle-bottom.tga", "rgb", Image::PixelFormat::RGB888},
        {"rgb-rle-top.tga", "rgb", Image::PixelFormat::RGB888},
        {"l-raw-bottom.tga", "l", Image::PixelFormat::I8},
        {"l-raw-top.tga", "l", Image::PixelFormat::I8},
        {"rgb16-raw.tga", "rgb16", Image::PixelFormat::RGB5A1},
        {"rgb16-rle.tga", "rgb16", Image::PixelFormat::RGB5A1},
        {"rgb16-colourmap.tga", "rgb16", Image::PixelFormat::RGB5A1},
    };
    for (const Case& c : cases) {
        // Names the file in any failure below, which the assertions alone would not show.
        SCOPED_TRACE(c.file);
        ImagePtr image = decode(fixture(c.file));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFileType(), Image::Format::TGA);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        // Alpha is reported as straight, in keeping with the expected bytes, which were not
        // multiplied by alpha either.
        EXPECT_FALSE(image->hasPremultipliedAlpha());
        EXPECT_EQ(image->getWidth(), 13);
        EXPECT_EQ(image->getHeight(), 7);
        // Rows must be tightly packed: at 24 bits a row is 13 × 3 = 39 bytes, so padding to a
        // multiple of four would fail here. EXPECT_TRUE keeps the binary pixels out of the failure
        // message.
        EXPECT_TRUE(pixelsOf(*image) == fixture(std::string(c.expected) + ".expected"));
    }
}

TEST_F(TgaTest, RefusesWhatItCannotRead) {
    struct Case {
        std::string bytes;
        engine::TgaStatus status;
    };
    std::string raw = fixture("rgb-raw-bottom.tga");
    // A header takes 18 bytes, so 16 or 17 are too few, while 18 zero bytes are a complete header
    // of an unsupported type. The huge pictures would need 65535 × 65535 × 4 = 17,179,344,900
    // bytes, more than 32 bits can count, and must be refused for their size before their short
    // data is noticed. The last case has the header, a 16-byte ID and 273 pixel bytes less one.
    const Case cases[] = {
        {std::string(16, '\0'), engine::TgaStatus::BadHeaderOrMemory},
        {std::string(17, '\0'), engine::TgaStatus::BadHeaderOrMemory},
        {std::string("\0\0\2", 3), engine::TgaStatus::BadHeaderOrMemory},
        {std::string(18, '\0'), engine::TgaStatus::UnsupportedType},
        {fixture("grey-rle.tga"), engine::TgaStatus::UnsupportedType},
        {fixture("colour-mapped.tga"), engine::TgaStatus::ColourMapped},
        {fixture("odd-depth.tga"), engine::TgaStatus::UnsupportedType},
        {fixture("huge.tga"), engine::TgaStatus::BadHeaderOrMemory},
        {fixture("huge-rle.tga"), engine::TgaStatus::BadHeaderOrMemory},
        {raw.substr(0, 18 + 16 + 13 * 7 * 3 - 1), engine::TgaStatus::PixelsTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
        auto info = engine::loadTgaFromBuffer(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        // A refused file still returns an object that carries the reason but no pixels. The null
        // buffer at the end of this test is different: it returns no object at all.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->status, c.status);
        EXPECT_FALSE(info->imageData);
        // The general image decoder must refuse the same bytes, not just the TGA reader.
        EXPECT_FALSE(decode(c.bytes));
    }
    EXPECT_EQ(engine::loadTgaFromBuffer(nullptr, 0), nullptr);
}

TEST_F(TgaTest, RunLengthFileThatEndsEarlyKeepsWhatWasReadAndZeroesTheRest) {
    std::string whole = fixture("rgba-rle-bottom.tga");
    ImagePtr full = decode(whole);
    ASSERT_TRUE(full);
    std::string expected = pixelsOf(*full);
    // Pillow appends a footer; cutting well into the pixel data leaves part of the picture.
    ImagePtr cut = decode(whole.substr(0, 18 + 16 + 60));
    ASSERT_TRUE(cut);
    std::string pixels = pixelsOf(*cut);
    // The cut picture keeps its full size; the loop below also relies on this when it indexes both
    // strings.
    ASSERT_EQ(pixels.size(), expected.size());
    size_t same = 0;
    // Counts the leading bytes that agree. The count may run on into the zero fill where the
    // picture itself holds zeros, which does no harm, as the bytes after it must be zero as well.
    while (same < pixels.size() && pixels[same] == expected[same])
        ++same;
    EXPECT_GT(same, 0u);
    // Guards against a cut that loses nothing, which would leave the zero check below with nothing
    // to test.
    EXPECT_LT(same, pixels.size());
    EXPECT_EQ(pixels.find_first_not_of('\0', same), std::string::npos) << "pixels past the end are zero";
}

TEST(TgaRunLength, PacketsRepeatAndCopyPixels) {
    // 5 × 1, 24 bits: a run packet 0x83 (four copies of one pixel), then a raw packet 0x00 (one pixel).
    std::string file(18, '\0');
    // Type 10 is run-length true colour. Bytes 12 and 14 are the low bytes of width and height,
    // and byte 16 is the depth. The rest stay zero, so there is no ID or colour map and the
    // packets start at byte 18.
    file[2] = 10;
    file[12] = 5;
    file[14] = 1;
    file[16] = 24;
    // The high bit of 0x83 marks a run and its low seven bits hold the count less one: 3 + 1 = 4.
    // Pixels are stored blue first, so 03 02 01 must come out as 01 02 03. The explicit length is
    // needed because the data contains a zero byte.
    file += std::string("\x83\x03\x02\x01\x00\x0c\x0b\x0a", 8);
    auto info = engine::loadTgaFromBuffer(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    ASSERT_EQ(info->status, engine::TgaStatus::Ok);
    // Five pixels of three bytes make 15: four copies from the run, then the single raw pixel.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info->imageData.get()), 15),
              std::string("\x01\x02\x03\x01\x02\x03\x01\x02\x03\x01\x02\x03\x0a\x0b\x0c", 15));
}

} // namespace
