// Raster decoding and saving, checked pixel by pixel against Pillow: the
// fixtures and their expected pixels are written by /usr/bin/python3 at test
// time.
#include "engine/files/Image.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FileUtilsTestSupport.h"
#include "ImageTestSupport.h"

namespace {

using engine::Image;
using filetest::python;
using filetest::readFile;

// Odd sizes catch stride mistakes.
const char* const kFixtures = R"PY(
import gzip, os, random, struct, sys, zlib
from PIL import Image
d = sys.argv[1]
W, H = 37, 23
def put(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)
def path(name):
    return os.path.join(d, name)
def expect(name, mode):
    im = Image.open(path(name))
    if mode == 'RGBa':
        im = im.convert('RGBA')
    put(name + '.expected', im.convert(mode).tobytes())

rgba = Image.new('RGBA', (W, H))
rgba.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256, (x * 13 + y * 5) % 256)
              for y in range(H) for x in range(W)])
rgb = rgba.convert('RGB')
grey = rgba.convert('L')
put('straight.rgba', rgba.tobytes())

rgba.save(path('rgba.png')); expect('rgba.png', 'RGBA')
pal = rgb.quantize(16)
pal.save(path('palette.png'), transparency=bytes(range(0, 256, 16)))
expect('palette.png', 'RGBA')
deep = Image.new('I;16', (W, H))
deep.putdata([(x * 1777 + y * 911) % 65536 for y in range(H) for x in range(W)])
deep.save(path('grey16.png'))
put('grey16.png.expected', bytes(v >> 8 for v in Image.open(path('grey16.png')).getdata()))
# Pillow cannot write Adam7; the passes are simple enough to lay out here.
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
scan = b''
for xs, ys, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
    if xs < W:
        for y in range(ys, H, dy):
            scan += b'\0' + bytes(grey.getpixel((x, y)) for x in range(xs, W, dx))
put('interlaced.png', b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 0, 0, 0, 1)) +
    chunk(b'IDAT', zlib.compress(scan)) + chunk(b'IEND', b''))
expect('interlaced.png', 'L')
grey.save(path('grey.jpg'), quality=90); expect('grey.jpg', 'L')
rgb.save(path('colour.jpg'), quality=90); expect('colour.jpg', 'RGB')
rgba.save(path('rgba.tif')); expect('rgba.tif', 'RGBa')
rgb.save(path('rgb-lzw.tif'), compression='tiff_lzw'); expect('rgb-lzw.tif', 'RGBa')
rgba.save(path('alpha.webp'), lossless=True); expect('alpha.webp', 'RGBa')
rgba.save(path('alpha-lossy.webp'), quality=70); expect('alpha-lossy.webp', 'RGBa')
rgb.save(path('rgb.webp'), quality=80); expect('rgb.webp', 'RGB')
# Large enough that the decoder is fed in several slices.
rand = random.Random(5)
noise = Image.frombytes('RGBA', (400, 300), bytes(rand.randrange(256) for _ in range(400 * 300 * 4)))
noise.save(path('noise.webp'), quality=90); expect('noise.webp', 'RGBa')
assert os.path.getsize(path('noise.webp')) > 3 * 32768

png = open(path('rgba.png'), 'rb').read()
put('rgba.png.gz', gzip.compress(png))
put('rgba.png.ccz', b'CCZ!' + struct.pack('>HHII', 0, 2, 0, len(png)) + zlib.compress(png))
)PY";

using imagetest::ImagePtr;
using imagetest::decode;
using imagetest::pixelsOf;

// Pillow runs once for the whole suite, and the tests share one scratch directory of fixtures.
// Tests that save files write into that same directory, so each uses names of its own, such as
// photo.PNG, keep.png or premultiplied.png, and must not overwrite a fixture that another test
// decodes.
class ImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new filetest::ScratchDir;
        // A Python exit status other than 0 is reported here, at its source, rather than as a
        // series of puzzling decode failures later on.
        ASSERT_EQ(python(kFixtures, {dir->path()}), 0);
    }
    static void TearDownTestSuite() { delete dir; }
    // Gives the raw bytes of a generated file, whether it is an encoded picture or one of the
    // ".expected" pixel dumps the script writes beside it.
    static std::string fixture(const std::string& name) { return readFile(*dir / name); }

    static filetest::ScratchDir* dir;
};

// Stays null until SetUpTestSuite runs, so fixture() must not be called while statics are being
// initialised or test parameters built.
filetest::ScratchDir* ImageTest::dir = nullptr;

struct RasterCase {
    const char* file;
    // The name without its ".expected" ending. It differs from `file` only for the gzip and CCZ
    // wrappers, which must decode to the very pixels of the rgba.png inside them.
    const char* expected;
    Image::Format type;
    Image::PixelFormat format;
    // What hasPremultipliedAlpha() must answer. The true rows are compared with Pillow's 'RGBa'
    // mode, which is premultiplied, so flag and pixels have to agree.
    bool premultiplied;
};

TEST_F(ImageTest, DecodesLikePillow) {
    // Some rows pin a conversion. palette.png comes out as RGBA because its palette carries
    // transparency; grey16.png keeps only the high byte of each sample, so 1777 becomes 6;
    // rgb-lzw.tif has no alpha, yet is expected as RGBA8888 with the premultiplied flag set.
    const RasterCase cases[] = {
        {"rgba.png", "rgba.png", Image::Format::PNG, Image::PixelFormat::RGBA8888, false},
        {"palette.png", "palette.png", Image::Format::PNG, Image::PixelFormat::RGBA8888, false},
        {"grey16.png", "grey16.png", Image::Format::PNG, Image::PixelFormat::I8, false},
        {"interlaced.png", "interlaced.png", Image::Format::PNG, Image::PixelFormat::I8, false},
        {"grey.jpg", "grey.jpg", Image::Format::JPG, Image::PixelFormat::I8, false},
        {"colour.jpg", "colour.jpg", Image::Format::JPG, Image::PixelFormat::RGB888, false},
        {"rgba.tif", "rgba.tif", Image::Format::TIFF, Image::PixelFormat::RGBA8888, true},
        {"rgb-lzw.tif", "rgb-lzw.tif", Image::Format::TIFF, Image::PixelFormat::RGBA8888, true},
        {"alpha.webp", "alpha.webp", Image::Format::WEBP, Image::PixelFormat::RGBA8888, true},
        {"alpha-lossy.webp", "alpha-lossy.webp", Image::Format::WEBP, Image::PixelFormat::RGBA8888, true},
        {"rgb.webp", "rgb.webp", Image::Format::WEBP, Image::PixelFormat::RGB888, false},
        {"rgba.png.gz", "rgba.png", Image::Format::PNG, Image::PixelFormat::RGBA8888, false},
        {"rgba.png.ccz", "rgba.png", Image::Format::PNG, Image::PixelFormat::RGBA8888, false},
    };
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.file);
        ImagePtr image = decode(fixture(c.file));
        // Stops the whole test at the first file that does not decode, since the checks below go
        // through the pointer.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFileType(), c.type);
        EXPECT_EQ(image->getRenderFormat(), c.format);
        EXPECT_EQ(image->hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(image->getWidth(), 37);
        EXPECT_EQ(image->getHeight(), 23);
        EXPECT_EQ(image->getNumberOfMipmaps(), 0);
        // Comparing strings checks the length too: 851 pixels are 3404 bytes as RGBA8888, 2553 as
        // RGB888 and 851 as I8, so padding at the end of rows would fail. EXPECT_TRUE around ==
        // keeps a mismatch from printing thousands of binary bytes.
        EXPECT_TRUE(pixelsOf(*image) == fixture(std::string(c.expected) + ".expected"));
    }
}

TEST_F(ImageTest, LargeWebpWithAlphaMatchesPillow) {
    ImagePtr image = decode(fixture("noise.webp"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 400);
    EXPECT_EQ(image->getHeight(), 300);
    // The expected pixels are Pillow's decoding of this same lossy file, not the noise it was made
    // from, so compression loss plays no part and the match can be exact.
    EXPECT_TRUE(pixelsOf(*image) == fixture("noise.webp.expected"));
}

TEST_F(ImageTest, TruncatedOrCorruptFilesFail) {
    for (const char* file :
         {"rgba.png", "colour.jpg", "rgba.tif", "alpha.webp", "noise.webp", "rgba.png.gz", "rgba.png.ccz"}) {
        SCOPED_TRACE(file);
        std::string bytes = fixture(file);
        // Keeps the first two thirds, so 3000 bytes would become 2000. The signature is still
        // there, and the decoder has to notice by itself that the data ends early.
        EXPECT_FALSE(decode(bytes.substr(0, bytes.size() * 2 / 3)));
        std::string corrupt = bytes;
        // The first half stays intact, so the file is still recognised and the damage reaches the
        // decoder proper. XOR with a value other than zero changes every byte it touches.
        for (size_t i = corrupt.size() / 2; i < corrupt.size(); i += 7)
            corrupt[i] = char(corrupt[i] ^ 0x5A);
        decode(corrupt); // may or may not decode; must not touch memory it does not own
    }
}

TEST_F(ImageTest, SizeLimitIsAParameter) {
    std::string png = fixture("rgba.png");
    for (const char* file : {"rgba.png", "colour.jpg", "rgba.tif", "alpha.webp"}) {
        SCOPED_TRACE(file);
        std::string bytes = fixture(file);
        // Built by hand instead of through decode(), because the limits have to be in place before
        // the data is handed over.
        ImagePtr small(new Image);
        // The first limit is one below the width of 37, while 100 is ample for the height of 23,
        // so the width alone must cause the refusal.
        small->setLimits({36, 100});
        EXPECT_FALSE(small->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        ImagePtr exact(new Image);
        // Limits equal to the picture's own size must let it through: the bound is inclusive.
        exact->setLimits({37, 23});
        EXPECT_TRUE(exact->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
}

TEST_F(ImageTest, ReadsThroughFileAccess) {
    ImagePtr image(new Image);
    ASSERT_TRUE(image->initWithImageFile(*dir / "colour.jpg"));
    // The path is reported back just as it was passed in.
    EXPECT_EQ(image->getFilePath(), *dir / "colour.jpg");
    EXPECT_TRUE(pixelsOf(*image) == fixture("colour.jpg.expected"));
    ImagePtr missing(new Image);
    EXPECT_FALSE(missing->initWithImageFile(*dir / "missing.png"));
}

TEST_F(ImageTest, RawDataMustCoverThePicture) {
    std::string rgba = fixture("straight.rgba");
    auto* bytes = reinterpret_cast<const unsigned char*>(rgba.data());
    ImagePtr image(new Image);
    // 37 x 23 pixels of four bytes need 3404 bytes; one byte fewer must be refused rather than
    // read past the end.
    EXPECT_FALSE(image->initWithRawData(bytes, int64_t(rgba.size()) - 1, 37, 23, 8));
    EXPECT_FALSE(image->initWithRawData(bytes, int64_t(rgba.size()), 0, 23, 8));
    // 65536 x 65536 is 2 to the 32nd, which wraps to 0 in 32-bit arithmetic. A size computed that
    // way would look covered by these 3404 bytes.
    EXPECT_FALSE(image->initWithRawData(bytes, int64_t(rgba.size()), 65536, 65536, 8));
    // The three refusals must leave the object empty, and the same object must still accept good
    // data afterwards.
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_EQ(image->getWidth(), 0);
    ASSERT_TRUE(image->initWithRawData(bytes, int64_t(rgba.size()), 37, 23, 8, false));
    EXPECT_EQ(image->getRenderFormat(), Image::PixelFormat::RGBA8888);
    // Raw pixels come from no file format, so there is none to report.
    EXPECT_EQ(image->getFileType(), Image::Format::UNKNOWN);
    EXPECT_TRUE(pixelsOf(*image) == rgba);
}

// Reads a saved file back with Pillow: its format name, mode and pixels.
std::string readBack(const std::string& path, std::string* formatAndMode) {
    std::string out;
    // The pixels travel through a file next to the picture, which leaves standard output to the
    // one line with format and mode.
    python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
           "open(sys.argv[1] + '.pixels', 'wb').write(im.tobytes())\nprint(im.format, im.mode)",
           {path}, &out);
    *formatAndMode = out.substr(0, out.find('\n'));
    return readFile(path + ".pixels");
}

TEST_F(ImageTest, SavesPngWithStraightAlphaAndJpegWithoutAlpha) {
    std::string rgba = fixture("straight.rgba");
    ImagePtr image(new Image);
    ASSERT_TRUE(image->initWithRawData(reinterpret_cast<const unsigned char*>(rgba.data()), rgba.size(), 37, 23, 8));
    std::string kind;

    // The upper-case ending must still choose PNG. The second argument is false here to keep the
    // alpha channel; true drops it.
    ASSERT_TRUE(image->saveToFile(*dir / "photo.PNG", false));
    EXPECT_TRUE(readBack(*dir / "photo.PNG", &kind) == rgba);
    EXPECT_EQ(kind, "PNG RGBA");

    // The expected opaque picture is the first three bytes of each pixel, unchanged: dropping
    // alpha must not blend or scale the colours.
    std::string rgb;
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.append(rgba, i, 3);
    ASSERT_TRUE(image->saveToFile(*dir / "opaque.png", true));
    EXPECT_TRUE(readBack(*dir / "opaque.png", &kind) == rgb);
    EXPECT_EQ(kind, "PNG RGB");

    ASSERT_TRUE(image->saveToFile(*dir / "photo.jpg", false));
    std::string jpeg = readBack(*dir / "photo.jpg", &kind);
    EXPECT_EQ(kind, "JPEG RGB");
    // The loop below indexes both strings by the length of `rgb`, so the sizes must match before
    // it starts.
    ASSERT_EQ(jpeg.size(), rgb.size());
    int worst = 0;
    // Each byte goes through uint8_t first because char may be signed: 255 against 1 would
    // otherwise count as a difference of 2 instead of 254.
    for (size_t i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(jpeg[i])) - int(uint8_t(rgb[i]))));
    EXPECT_LE(worst, 24) << "quality 100 stays close to the source";
}

TEST_F(ImageTest, PremultipliedPixelsAreSavedStraight) {
    // 50% alpha over (200, 100, 0) premultiplies to (100, 50, 0).
    const unsigned char premultiplied[] = {100, 50, 0, 128, 10, 20, 30, 255};
    ImagePtr image(new Image);
    ASSERT_TRUE(image->initWithRawData(premultiplied, sizeof premultiplied, 2, 1, 8, true));
    ASSERT_TRUE(image->saveToFile(*dir / "premultiplied.png", false));
    std::string kind;
    std::string pixels = readBack(*dir / "premultiplied.png", &kind);
    // 100 * 255 / 128 is 199.2 and gives 199, since the original 200 was lost when premultiplying.
    // 50 * 255 / 128 is 99.6 and gives 100, so the division must round to nearest, not truncate.
    // The opaque pixel stays as it is.
    const unsigned char straight[] = {199, 100, 0, 128, 10, 20, 30, 255};
    EXPECT_TRUE(pixels == std::string(reinterpret_cast<const char*>(straight), sizeof straight));
}

TEST_F(ImageTest, FailedSaveAnswersFalseAndKeepsTheOldFile) {
    const std::string target = *dir / "keep.png";
    filetest::writeFile(target, "old contents");
    std::string rgba = fixture("straight.rgba");
    ImagePtr image(new Image);
    ASSERT_TRUE(image->initWithRawData(reinterpret_cast<const unsigned char*>(rgba.data()), rgba.size(), 37, 23, 8));

    // The file size limit holds for a whole process, so it is set in a child; the parent can go on
    // writing files and reports the result.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes past 64 bytes fail with EFBIG instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool pngSaved = image->saveToFile(target, false);
        bool jpegSaved = image->saveToFile(*dir / "keep.jpg", false);
        // The exit status carries the answer, since a failed expectation in the child would not
        // reach the parent's report. _exit skips exit handlers and static destructors, which
        // belong to the parent.
        _exit(!pngSaved && !jpegSaved ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this check comes before
    // WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a save past the file size limit answered true";
    EXPECT_EQ(readFile(target), "old contents");
    // There was no keep.jpg before, so a failed save must not leave a partial one behind, nor a
    // temporary file, which the loop below looks for.
    EXPECT_FALSE(filetest::exists(*dir / "keep.jpg"));
    for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(ImageTest, RefusesToSavePixelFormatsItCannotEncode) {
    // A grey JPEG decodes to I8, a format saveToFile must turn down, and it has to do so without
    // creating the target.
    ImagePtr grey = decode(fixture("grey.jpg"));
    ASSERT_TRUE(grey);
    EXPECT_FALSE(grey->saveToFile(*dir / "grey.png", false));
    EXPECT_FALSE(filetest::exists(*dir / "grey.png"));
}

} // namespace
