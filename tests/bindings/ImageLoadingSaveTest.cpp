// jsb.saveImageData: RGBA pixels written to PNG and JPEG files that Pillow
// reads back, and the arguments it refuses (a short array above all: the
// image would copy width × height × 4 bytes from it).

#include "ImageLoadingTestSupport.h"

namespace {

using imagetest::ImageLoadingTest;

// argv[1]: a file. Prints the format, the size and the RGBA bytes in hex.
constexpr const char* kPillowReader = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.format, im.mode, im.size[0], im.size[1])
print(im.convert('RGBA').tobytes().hex())
)PY";

constexpr const char* kPixels = "var w = 5, h = 3, px = new Uint8Array(w * h * 4);"
                                "for (var i = 0; i < px.length; ++i) px[i] = (i * 37 + 11) & 255;";

std::string expectedHex() {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 5 * 3 * 4; ++i) {
        const int byte = (i * 37 + 11) & 255;
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

TEST_F(ImageLoadingTest, SavedPngReadsBackInPillow) {
    eval(kPixels);
    global->setProperty("out", se::Value(root + "saved.png"));
    EXPECT_EQ(evalText("String(jsb.saveImageData(px, w, h, out))"), "true");
    std::string report;
    ASSERT_EQ(filetest::python(kPillowReader, {root + "saved.png"}, &report), 0);
    EXPECT_EQ(report, "PNG RGBA 5 3\n" + expectedHex() + "\n");
}

TEST_F(ImageLoadingTest, SavedJpegReadsBackInPillow) {
    eval(kPixels);
    global->setProperty("out", se::Value(root + "saved.jpg"));
    EXPECT_EQ(evalText("String(jsb.saveImageData(px, w, h, out))"), "true");
    std::string report;
    ASSERT_EQ(filetest::python(kPillowReader, {root + "saved.jpg"}, &report), 0);
    EXPECT_EQ(report.substr(0, report.find('\n')), "JPEG RGB 5 3");
}

TEST_F(ImageLoadingTest, SaveRefusesBadArguments) {
    eval(kPixels);
    global->setProperty("out", se::Value(root + "refused.png"));
    constexpr const char* kBadArguments = "js_saveImageData : Error processing arguments";
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"jsb.saveImageData(px.slice(1), w, h, out)", kBadArguments},
        {"jsb.saveImageData(new Uint8Array(0), 1, 1, out)", kBadArguments},
        // 2^16 × 2^16 × 4 does not fit 32 bits: the check must not wrap.
        {"jsb.saveImageData(px, 65536, 65536, out)", kBadArguments},
        {"jsb.saveImageData([1, 2, 3, 4], 1, 1, out)", kBadArguments},
        {"jsb.saveImageData(px, 'five', h, out)", kBadArguments},
        {"jsb.saveImageData(px, w, h)", "wrong number of arguments: 3, was expecting 4"},
    };
    for (const Case& c : cases) {
        std::string errors =
            loadtest::captureStderr([&] { EXPECT_EQ(evalText("String(" + std::string(c.call) + ")"), "undefined"); });
        EXPECT_NE(errors.find(c.line), std::string::npos) << c.call << "\n" << errors;
        EXPECT_NE(errors.find("Failed to invoke js_saveImageData"), std::string::npos) << c.call;
        EXPECT_FALSE(filetest::exists(root + "refused.png")) << c.call;
    }
}

TEST_F(ImageLoadingTest, FailedSaveAnswersFalse) {
    eval(kPixels);
    global->setProperty("out", se::Value(root + "no-such-dir/saved.png"));
    std::string errors = loadtest::captureStderr([&] {
        EXPECT_EQ(evalText("String(jsb.saveImageData(px, w, h, out))"), "false");
        // A zero size leaves the image empty: nothing to save.
        EXPECT_EQ(evalText("String(jsb.saveImageData(px, 0, h, out + '.png'))"), "false");
    });
    EXPECT_NE(errors.find("Failed to invoke js_saveImageData"), std::string::npos) << errors;
}

} // namespace
