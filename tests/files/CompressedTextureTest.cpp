// PVR, PKM and DDS containers packed by Python struct: the payload is copied
// as stored, the levels are listed, and hostile headers fail cleanly.
#include "engine/files/CompressedTexture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FileUtilsTestSupport.h"
#include "ImageTestSupport.h"
#include "engine/files/Image.h"

namespace {

using engine::Image;
using filetest::readFile;

// The script writes each fixture to the folder given as its first argument. Headers are packed
// without padding: 52 bytes for both PVR versions, 128 for DDS and 16 for PKM, so a payload starts
// right behind its header, or behind the metadata in PVR 3. The payload's bytes repeat with period
// 256 but for the i // 251 term, which shifts them, so a copy begun at a wrong offset, even 256
// bytes off, differs from the file.
const char* const kFixtures = R"PY(
import os, struct, sys
d = sys.argv[1]
def put(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
def payload(n):
    return bytes((i * 31 + i // 251) & 0xFF for i in range(n))
def pvr2(width, height, pixel_type, data_length, body):
    return struct.pack('<11I4sI', 52, height, width, 0, pixel_type, data_length, 32, 0, 0, 0, 0, b'PVR!', 1) + body
def pvr3(width, height, pixel_format, levels, body, flags=0, metadata=b'', metadata_length=None):
    if metadata_length is None:
        metadata_length = len(metadata)
    return struct.pack('<IIQ9I', 0x03525650, flags, pixel_format, 0, 0, height, width, 1, 1, 1, levels,
                       metadata_length) + metadata + body
def dds(width, height, levels, fourcc, body):
    header = bytearray(128)
    header[0:4] = b'DDS '
    struct.pack_into('<7I', header, 4, 124, 0x1007 | 0x20000, height, width, 0, 0, levels)
    struct.pack_into('<2I4s', header, 76, 32, 4, fourcc)
    return bytes(header) + body

put('pvr2-one-level.pvr', pvr2(256, 256, 0x12, 262144, payload(262144)))
put('pvr2-chain.pvr', pvr2(256, 256, 0x12, 349524, payload(349524)))
put('pvr2-no-levels.pvr', pvr2(4, 4, 0x12, 0, payload(64)))
put('pvr2-bgra.pvr', pvr2(2, 2, 0x1A, 16, payload(16)))
put('pvr3-pvrtc4a.pvr', pvr3(512, 512, 3, 3, payload(131072 + 32768 + 8192)))
put('pvr3-premultiplied.pvr', pvr3(4, 4, 0x0808080861626772, 1, payload(64), flags=2, metadata=b'metadata'))
put('pvr3-etc.pvr', pvr3(4, 4, 6, 1, payload(8)))
put('pvr3-unlisted.pvr', pvr3(4, 4, 4, 1, payload(64)))
put('dds-dxt1.dds', dds(64, 64, 7, b'DXT1', payload(2048 + 512 + 128 + 32 + 8 + 8 + 8)))
put('dds-dxt5.dds', dds(32, 32, 0, b'DXT5', payload(1024)))
put('valid.pkm', b'PKM 10' + struct.pack('>5H', 0, 8, 8, 6, 6) + payload(32))

put('pvr2-data-length-beyond-file.pvr', pvr2(256, 256, 0x12, 262144, payload(1000)))
put('pvr2-more-than-16-levels.pvr', pvr2(1, 1, 0x12, 17 * 16, payload(17 * 16)))
put('pvr2-level-cut-short.pvr', pvr2(256, 256, 0x12, 262144 + 10, payload(262144 + 10)))
put('pvr2-no-levels-short.pvr', pvr2(4, 4, 0x12, 0, payload(47)))
put('pvr3-no-levels-short.pvr', pvr3(4, 4, 0x0808080861626772, 0, payload(47)))
put('pvr2-unknown-type.pvr', pvr2(4, 4, 0x14, 64, payload(64)))
put('pvr3-metadata-beyond-file.pvr', pvr3(4, 4, 0x0808080861626772, 1, payload(64), metadata_length=1 << 30))
put('pvr3-40-levels.pvr', pvr3(4, 4, 0x0808080861626772, 40, payload(64)))
put('pvr3-huge.pvr', pvr3(65536, 65536, 0x0808080861626772, 1, payload(64)))
put('dds-40-levels.dds', dds(64, 64, 40, b'DXT1', payload(4096)))
put('dds-levels-beyond-data.dds', dds(64, 64, 7, b'DXT1', payload(2000)))
put('dds-unknown-format.dds', dds(4, 4, 1, b'ATI2', payload(16)))
put('dds-header-only.dds', dds(4, 4, 1, b'DXT5', b''))
put('dds-short-header.dds', dds(4, 4, 1, b'DXT1', b'')[:127])
put('dds-three-bytes.dds', b'DDS')
)PY";

using imagetest::ImagePtr;

// All three flags off still lets the RGBA8888 and S3TC fixtures load; PVRTC, ETC and BGRA8888 are
// refused.
constexpr Image::TextureSupport kMesa{false, false, false};
constexpr Image::TextureSupport kEverything{true, true, true};

class CompressedTextureTest : public ::testing::Test {
protected:
    // Runs once for the suite, before its first test, so Python starts once and the tests only
    // read the files.
    static void SetUpTestSuite() {
        dir = new filetest::ScratchDir;
        ASSERT_EQ(filetest::python(kFixtures, {dir->path()}), 0);
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string fixture(const std::string& name) { return readFile(*dir / name); }

    // Null means that the image refused the bytes. The support flags are set before the init call
    // because the init decides by them whether a format is accepted. The file's bytes die with
    // this call, so a returned image must hold its own copy of the payload.
    static ImagePtr decode(const std::string& name, const Image::TextureSupport& support = kMesa) {
        std::string bytes = fixture(name);
        ImagePtr image(new Image);
        image->setTextureSupport(support);
        if (!image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), int64_t(bytes.size())))
            return nullptr;
        return image;
    }

    // Static because gtest builds a new fixture object for each test, while this folder lasts from
    // suite setup to teardown, which deletes it.
    static filetest::ScratchDir* dir;
};

filetest::ScratchDir* CompressedTextureTest::dir = nullptr;

TEST_F(CompressedTextureTest, ListsLevelsOverThePayloadAsStored) {
    // headerBytes is where the payload starts in the file, metadata included; levels holds the
    // expected byte length of each level, largest first, and is empty where the image lists none.
    struct Case {
        const char* file;
        Image::TextureSupport support;
        Image::Format type;
        Image::PixelFormat format;
        size_t headerBytes;
        std::vector<int> levels;
    };
    // Sizes follow from the format: 256 × 256 pixels of 4 bytes give 262144, and 64 × 64 in DXT1
    // is 16 × 16 blocks of 8 bytes, 2048. DXT1 levels of 4 × 4, 2 × 2 and 1 × 1 take one whole
    // block each, hence three times 8. The DXT5 header says 0 levels and still yields one, whereas
    // a PVR 2 data length of 0 yields none although the pixels are kept.
    const Case cases[] = {
        {"pvr2-one-level.pvr", kMesa, Image::Format::PVR, Image::PixelFormat::RGBA8888, 52, {262144}},
        // Every level counts at least 2 × 2 blocks; the 1 × 1 level gets the 4 bytes that remain.
        {"pvr2-chain.pvr", kMesa, Image::Format::PVR, Image::PixelFormat::RGBA8888, 52,
         {262144, 65536, 16384, 4096, 1024, 256, 64, 16, 4}},
        {"pvr2-no-levels.pvr", kMesa, Image::Format::PVR, Image::PixelFormat::RGBA8888, 52, {}},
        {"pvr2-bgra.pvr", kEverything, Image::Format::PVR, Image::PixelFormat::BGRA8888, 52, {16}},
        {"pvr3-pvrtc4a.pvr", kEverything, Image::Format::PVR, Image::PixelFormat::PVRTC4A, 52, {131072, 32768, 8192}},
        {"pvr3-premultiplied.pvr", kMesa, Image::Format::PVR, Image::PixelFormat::RGBA8888, 52 + 8, {64}},
        {"dds-dxt1.dds", kMesa, Image::Format::S3TC, Image::PixelFormat::S3TC_DXT1, 128, {2048, 512, 128, 32, 8, 8, 8}},
        {"dds-dxt5.dds", kMesa, Image::Format::S3TC, Image::PixelFormat::S3TC_DXT5, 128, {1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ImagePtr image = decode(c.file, c.support);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFileType(), c.type);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        std::string file = fixture(c.file);
        // Compares all bytes behind the header, so a wrong getDataLen fails too. The strings are
        // built with a length because the payload contains zero bytes.
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(image->getData()), size_t(image->getDataLen())) ==
                    file.substr(c.headerBytes));
        // Must stop the test on a mismatch, as the loop below indexes getMipmaps() by the expected
        // count.
        ASSERT_EQ(image->getNumberOfMipmaps(), int(c.levels.size()));
        // Levels lie back to back from the start of the data: in the PVR 2 chain the offsets run
        // 0, 262144, 327680 and so on, and the nine lengths add up to the payload's 349524.
        int offset = 0;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const Image::MipmapInfo& level = image->getMipmaps()[i];
            EXPECT_EQ(level.len, c.levels[i]) << "level " << i;
            EXPECT_EQ(level.offset, offset);
            EXPECT_EQ(level.address, image->getData() + offset);
            offset += level.len;
        }
    }
    // Only the first of these two headers sets a flag (flags=2); both images are RGBA8888, so the
    // pixel format alone cannot give the answer.
    EXPECT_TRUE(decode("pvr3-premultiplied.pvr")->hasPremultipliedAlpha());
    EXPECT_FALSE(decode("pvr2-one-level.pvr")->hasPremultipliedAlpha());
}

TEST_F(CompressedTextureTest, CompressedFormatsHaveUploadRows) {
    ImagePtr dxt1 = decode("dds-dxt1.dds");
    ASSERT_TRUE(dxt1);
    EXPECT_TRUE(dxt1->isCompressed());
    EXPECT_TRUE(dxt1->hasAlpha());
    EXPECT_EQ(dxt1->getPixelFormatInfo().internalFormat, 0x83F1u);
    // 4 bits a pixel agrees with the first level's size: 64 × 64 × 4 / 8 = 2048 bytes.
    EXPECT_EQ(dxt1->getBitsPerPixel(), 4);
    // An image that was never loaded has to answer format queries too, with no format and 0 bits.
    ImagePtr empty(new Image);
    EXPECT_EQ(empty->getRenderFormat(), Image::PixelFormat::NONE);
    EXPECT_EQ(empty->getBitsPerPixel(), 0);
    EXPECT_FALSE(empty->isCompressed());
}

TEST_F(CompressedTextureTest, FormatsTheGpuCannotTakeFail) {
    // Relabelling compressed bytes as raw pixels would make the upload read past them.
    EXPECT_FALSE(decode("pvr3-pvrtc4a.pvr", kMesa));
    EXPECT_FALSE(decode("pvr3-etc.pvr", kMesa));
    EXPECT_FALSE(decode("pvr2-bgra.pvr", kMesa));
    // NONE is the answer for a format the device lacks; a supported one comes back unchanged,
    // never replaced by another. RGB565 needs none of the flags.
    EXPECT_EQ(engine::deviceSupportedPixelFormat(Image::PixelFormat::PVRTC2, kMesa), Image::PixelFormat::NONE);
    EXPECT_EQ(engine::deviceSupportedPixelFormat(Image::PixelFormat::PVRTC2, kEverything), Image::PixelFormat::PVRTC2);
    EXPECT_EQ(engine::deviceSupportedPixelFormat(Image::PixelFormat::RGB565, kMesa), Image::PixelFormat::RGB565);
}

// Uses an Image directly, since decode() drops a refused one and the type and size set before the
// refusal are checked here. The header carries 8 × 8 and 6 × 6, and the image reports the latter.
TEST_F(CompressedTextureTest, PkmIsRecognisedButNotDecoded) {
    std::string bytes = fixture("valid.pkm");
    ImagePtr image(new Image);
    EXPECT_FALSE(image->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(image->getFileType(), Image::Format::ETC);
    EXPECT_EQ(image->getWidth(), 6);
    EXPECT_EQ(image->getHeight(), 6);
    // One byte less than the 16-byte header is not enough to be recognised, even with the right
    // first bytes.
    EXPECT_FALSE(engine::isPkm(reinterpret_cast<const unsigned char*>(bytes.data()), 15));
}

TEST_F(CompressedTextureTest, HostileHeadersFailCleanly) {
    // Each file breaks one kind of limit. The 1 × 1 PVR 2 counts 16 bytes a level, so its 272
    // bytes would make 17 levels. In the cut-short one, 10 bytes remain for a second level of
    // 65536. The huge one needs 65536 × 65536 × 4 bytes, a product that wraps to 0 in 32 bits and
    // would then seem to fit. The 40 DXT1 levels would need only 2744 + 33 × 8 = 3008 of the 4096
    // bytes present, so the count itself must be refused.
    for (const char* file : {"pvr2-data-length-beyond-file.pvr", "pvr2-more-than-16-levels.pvr",
                             "pvr2-level-cut-short.pvr", "pvr2-no-levels-short.pvr",
                             "pvr3-no-levels-short.pvr", "pvr2-unknown-type.pvr", "pvr3-unlisted.pvr",
                             "pvr3-metadata-beyond-file.pvr", "pvr3-40-levels.pvr", "pvr3-huge.pvr",
                             "dds-40-levels.dds", "dds-levels-beyond-data.dds", "dds-unknown-format.dds",
                             "dds-header-only.dds", "dds-short-header.dds", "dds-three-bytes.dds"}) {
        SCOPED_TRACE(file);
        // With every format supported, a refusal cannot come from the device's limits.
        EXPECT_FALSE(decode(file, kEverything));
    }
}

} // namespace
