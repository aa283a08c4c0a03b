// jsb.loadImage: decoded pixels against ImageMagick for every file road and
// for images over http, the
// image object's shape, the failure roads, and an inline callback that lives
// through a collection.

#include "ImageLoadingTestSupport.h"

#include "tests/support/Peer.h"

namespace {

using imagetest::ImageLoadingTest;

// Records what each callback received under loaded[name].
constexpr const char* kRecorder = R"JS(
var loaded = {};
function keep(name) {
    return function () { loaded[name] = arguments.length ? arguments[0] : 'no argument'; };
}
)JS";

// The nine loads share one fixture set and are told apart by name, not by arrival order. Each
// image object is then checked for its keys, its format fields and its bytes against ImageMagick's
// reading of the file it came from.
TEST_F(ImageLoadingTest, DecodedPixelsMatchImageMagick) {
    makeFixtures();
    eval(kRecorder);
    // Handed over as a script global, because the text is the whole base64 form of rgba.png; the
    // expected pixels therefore come from rgba.png itself.
    global->setProperty("dataUrl", se::Value(filetest::readFile(root + "rgba.png.url")));
    global->setProperty("root", se::Value(root));

    // Pixels are compared byte for byte, and JPEG inverse transforms differ in their rounding, so
    // the reference decode is pinned to libjpeg's slow integer transform.
    const std::vector<std::string> islowJpeg{"-define", "jpeg:dct-method=islow"};
    struct Case {
        const char* name;
        const char* pathExpression;
        const char* file;
        int width;
        int height;
        bool premultiplied; // the decoder premultiplies these
        std::vector<std::string> magickOptions;
    } cases[] = {
        {"rgba png", "'rgba.png'", "rgba.png", 37, 23, false, {}},
        {"rgb png", "'rgb.png'", "rgb.png", 29, 17, false, {}},
        {"jpeg", "'photo.jpg'", "photo.jpg", 29, 17, false, islowJpeg},
        {"lossless webp with alpha", "'alpha.webp'", "alpha.webp", 37, 23, true, {}},
        {"lossy webp", "'lossy.webp'", "lossy.webp", 29, 17, false, {}},
        {"tiff", "'rgb.tif'", "rgb.tif", 29, 17, true, {}},
        {"tga, widened in place", "'rgb.tga'", "rgb.tga", 29, 17, false, {}},
        {"file url", "'file://' + root + 'rgba.png'", "rgba.png", 37, 23, false, {}},
        {"data url", "dataUrl", "rgba.png", 37, 23, false, {}},
    };
    // Everything is requested before the first scheduler update, so the loads are outstanding
    // together and may finish in any order; keep(name) ties a result to its case.
    for (const Case& c : cases) {
        eval(std::string("jsb.loadImage(") + c.pathExpression + ", keep('" + c.name + "'))");
    }
    ASSERT_TRUE(pumpUntilDelivered());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = std::string("loaded['") + c.name + "']";
        // A failed load leaves either undefined or the string 'no argument', and neither has
        // typeof "object". Stopping here avoids reading properties of a missing image below.
        ASSERT_EQ(evalText("typeof " + image), "object");
        // Script objects list string keys in insertion order, so this pins the order as well as
        // the names. There is no mipmaps key when numberOfMipmaps is 0; the PVR test below expects
        // one.
        EXPECT_EQ(evalText("Object.keys(" + image + ").join()"),
                  "data,width,height,premultiplyAlpha,bpp,hasAlpha,compressed,numberOfMipmaps,glFormat,"
                  "glInternalFormat,glType");
        // RGB files arrive widened to RGBA.
        EXPECT_EQ(eval(image + ".width").asInt32(), c.width);
        EXPECT_EQ(eval(image + ".height").asInt32(), c.height);
        EXPECT_EQ(eval(image + ".bpp").asInt32(), 32);
        EXPECT_TRUE(eval(image + ".hasAlpha").asBool());
        EXPECT_EQ(eval(image + ".glFormat").asInt32(), 6408);
        EXPECT_EQ(eval(image + ".glInternalFormat").asInt32(), 6408);
        EXPECT_EQ(eval(image + ".glType").asInt32(), 5121);
        EXPECT_FALSE(eval(image + ".compressed").asBool());
        EXPECT_EQ(eval(image + ".numberOfMipmaps").asInt32(), 0);
        // The TIFF is marked premultiplied although it has no transparency. With alpha 255 the
        // formula changes nothing: a colour of 200 gives (200 × 255 + 127) / 255 = 200.
        EXPECT_EQ(eval(image + ".premultiplyAlpha").asBool(), c.premultiplied);
        EXPECT_EQ(evalText("Object.prototype.toString.call(" + image + ".data)"), "[object Uint8Array]");

        std::vector<uint8_t> expected = imagetest::imageMagickRgba(root + c.file, c.magickOptions);
        // ImageMagick writes straight alpha, so the reference takes the same rounding step before
        // the comparison.
        if (c.premultiplied) {
            expected = imagetest::premultiplied(expected);
        }
        // 37 × 23 × 4 is 3404 bytes and 29 × 17 × 4 is 1972. A reference of another size means the
        // convert run went wrong, not the decoder.
        ASSERT_EQ(expected.size(), size_t(c.width) * c.height * 4);
        EXPECT_TRUE(scriptBytes(image + ".data") == expected);
    }
}

// The server's root is the fixture directory, so the bytes fetched over http are the files
// ImageMagick reads from disk. None of the three formats is premultiplied by the decoder, and the
// dumps are compared as they are.
TEST_F(ImageLoadingTest, RemoteImagesMatchImageMagick) {
    makeFixtures();
    // Lives until the end of the test, because the requests are still being answered while the
    // scheduler is pumped.
    testsupport::Peer server;
    ASSERT_TRUE(server.start(testsupport::httpFixture({"--root", root})));
    eval(kRecorder);
    const std::vector<std::string> islowJpeg{"-define", "jpeg:dct-method=islow"};
    struct Case {
        const char* file;
        std::vector<std::string> magickOptions;
    } cases[] = {{"rgba.png", {}}, {"rgb.png", {}}, {"photo.jpg", islowJpeg}};
    for (const Case& c : cases) {
        eval("jsb.loadImage('" + server.url("/") + c.file + "', keep('" + c.file + "'))");
    }
    ASSERT_TRUE(pumpUntilDelivered());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string image = std::string("loaded['") + c.file + "']";
        ASSERT_EQ(evalText("typeof " + image), "object");
        EXPECT_TRUE(scriptBytes(image + ".data") == imagetest::imageMagickRgba(root + c.file, c.magickOptions));
    }
}

// Cases run one after another with standard error captured separately, so a logged line belongs to
// the path under test. A load can fail inside the call, call back during the call, or fail after
// work that ends later; the table tells these apart.
TEST_F(ImageLoadingTest, FailureRoads) {
    makeFixtures();
    eval(kRecorder);
    // AtOnce means the callback has run before loadImage returns; Later means it runs during a
    // scheduler update. Never covers both a call that fails outright and a remote load that only
    // logs.
    enum When { Never, AtOnce, Later };
    struct Case {
        const char* pathExpression;
        const char* line; // expected on standard error
        When called;      // with no argument
        bool invokeFails; // the binding reports a failed call
    } cases[] = {
        {"''", "", AtOnce, false},
        {"'missing.png'", "File (missing.png) doesn't exist!\n", Never, true},
        {"'file://missing.png'", "File (file://missing.png) doesn't exist!\n", Never, true},
        {"'data:image/png;base64,'", "Decode base64 image data failed!\n", Never, true},
        // Schemes are read without case, as the URL parser reads them.
        {"'HTTPS://127.0.0.1:9/a.png'", "Getting image from (HTTPS://127.0.0.1:9/a.png) failed!\n", Never, false},
        // What is no absolute address is a file's name.
        {"'res/raw/a.png'", "File (res/raw/a.png) doesn't exist!\n", Never, true},
        {"'https://127.0.0.1:9/a.png'", "Getting image from (https://127.0.0.1:9/a.png) failed!\n", Never, false},
        {"'http://127.0.0.1:9/a.png'", "Getting image from (http://127.0.0.1:9/a.png) failed!\n", Never, false},
        {"'notes.png'", "initWithImageFile: notes.png failed!\n", Later, false},
        {"'data:image/png;base64,aGVsbG8='", "initWithImageFile: data:image/png;base64,aGVsbG8= failed!\n", Later,
         false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathExpression);
        // A fresh key per case (case0, case1, ...) keeps a value recorded by an earlier case from
        // passing for this one.
        const std::string name = "case" + std::to_string(index++);
        const std::string record = "loaded['" + name + "']";
        // The capture spans the call and the pumping, since the failure line may be written at
        // either stage.
        std::string errors = loadtest::captureStderr([&] {
            eval(std::string("jsb.loadImage(") + c.pathExpression + ", keep('" + name + "'))");
            // Nothing has been pumped yet, so a Later case must still read undefined here and
            // turns into 'no argument' by the check after the capture.
            EXPECT_EQ(evalText("String(" + record + ")"), c.called == AtOnce ? "no argument" : "undefined");
            // A fatal assertion returns from the lambda, not from the test, so the checks after
            // the capture still run.
            ASSERT_TRUE(pumpUntilDelivered());
            // The pending count is already zero; the extra updates give a stray callback the
            // chance to show itself before Never is checked.
            for (int i = 0; i < 3; ++i) {
                scheduler->update(0.0f);
            }
        });
        EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
        // Compared as two booleans, so an unexpected failure report fails the case just as a
        // missing one does.
        EXPECT_EQ(errors.find("Failed to invoke js_loadImage") != std::string::npos, c.invokeFails) << errors;
        EXPECT_EQ(evalText("String(" + record + ")"), c.called == Never ? "undefined" : "no argument");
        // A failed load must give up its pending entry too, or the next case's pump would run into
        // its 30 s limit.
        EXPECT_EQ(jsb_pending_image_load_count(), 0u);
    }
}

// A refused call gives undefined to the script, reports the failed binding and leaves no load
// pending.
TEST_F(ImageLoadingTest, ArgumentsAreChecked) {
    makeFixtures();
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"jsb.loadImage('rgba.png')", "wrong number of arguments: 1, was expecting 2"},
        {"jsb.loadImage('rgba.png', function () {}, 3)", "wrong number of arguments: 3, was expecting 2"},
        // A callback that is not a function is refused before anything starts.
        {"jsb.loadImage('rgba.png', 5)", "is not a function"},
        {"jsb.loadImage('', {})", "is not a function"},
    };
    for (const Case& c : cases) {
        // Failure lines go to standard error, our own log lines to standard output.
        std::string out;
        std::string errors = loadtest::captureStderr([&] {
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(evalText("String(" + std::string(c.call) + ")"), "undefined");
            // Ends the capture begun above. Google Test holds one standard output capture at a
            // time, so the next case depends on this; the check in between is an EXPECT, which
            // does not return early.
            out = ::testing::internal::GetCapturedStdout();
        });
        errors += out;
        EXPECT_NE(errors.find(c.line), std::string::npos) << c.call << "\n" << errors;
        EXPECT_NE(errors.find("Failed to invoke js_loadImage"), std::string::npos) << c.call;
        // Checked without pumping: a load that had been started would still be counted here.
        EXPECT_EQ(jsb_pending_image_load_count(), 0u) << c.call;
    }
}

TEST_F(ImageLoadingTest, InlineCallbackLivesThroughACollection) {
    makeFixtures();
    // Nothing but the pending load refers to the function or to what it closes over.
    eval("(function () { var factor = { n: 7 };"
         "  jsb.loadImage('rgba.png', function (image) { globalThis.survivor = image.width * factor.n; });"
         "})();");
    // Collected before any scheduler update, so the callback cannot have run yet and has to
    // survive until the pump below.
    collectGarbage();
    collectGarbage();
    ASSERT_TRUE(pumpUntilDelivered());
    // 37 × 7 = 259 needs the captured factor object as well as the function to have survived.
    EXPECT_EQ(eval("globalThis.survivor").asInt32(), 37 * 7);
}

TEST_F(ImageLoadingTest, CallbackMayStartTheNextLoad) {
    makeFixtures();
    eval("var sizes = [];"
         "jsb.loadImage('rgba.png', function (a) { sizes.push(a.width);"
         "  jsb.loadImage('rgb.png', function (b) { sizes.push(b.width); }); });");
    // Waits for both widths in order instead of a zero pending count, so the end does not depend
    // on when the outer load stops being counted.
    ASSERT_TRUE(pumpUntil([&] { return evalText("sizes.join()") == "37,29"; }));
    EXPECT_EQ(jsb_pending_image_load_count(), 0u);
}

} // namespace

// Uncompressed PVR v3 files with a chain of mipmap levels (the last two
// counted as 2 × 2, as the upload counts them).
constexpr const char* kMipmappedPvrMaker = R"PY(
import struct, sys
root = sys.argv[1]
def pvr3(width, height, pixel_format, levels, body):
    return struct.pack('<IIQIIIIIIIII', 0x03525650, 0, pixel_format, 0, 0, height, width, 1, 1, 1, levels, 0) + body
payload = lambda n: bytes((i * 7 + 3) % 256 for i in range(n))
open(root + 'mip-rgba.pvr', 'wb').write(pvr3(8, 4, 0x0808080861626772, 4, payload(128 + 32 + 16 + 16)))
open(root + 'mip-rgb.pvr', 'wb').write(pvr3(8, 4, 0x0008080800626772, 4, payload(96 + 24 + 12 + 12)))
)PY";

// The RGBA levels take 8 × 4 × 4 = 128, 4 × 2 × 4 = 32 and twice 2 × 2 × 4 = 16 bytes, 192
// together. The RGB file holds 144 bytes, which widen to 144 / 3 × 4 = 192, so one level table
// fits both.
TEST_F(ImageLoadingTest, MipmappedUncompressedPvrHasItsLevelTable) {
    ASSERT_EQ(filetest::python(kMipmappedPvrMaker, {root}), 0);
    eval(kRecorder);
    eval("jsb.loadImage('mip-rgba.pvr', keep('rgba')); jsb.loadImage('mip-rgb.pvr', keep('rgb'));");
    ASSERT_TRUE(pumpUntilDelivered());

    // Must produce the same bytes as payload in the Python maker: 3, 10, 17 and so on, wrapping
    // after index 36 (255) to 6.
    auto payload = [](size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) {
            bytes[i] = uint8_t((i * 7 + 3) % 256);
        }
        return bytes;
    };
    // RGB levels reach the script widened to RGBA, every level, with the
    // table describing the widened bytes.
    std::vector<uint8_t> widened;
    const std::vector<uint8_t> rgb = payload(144);
    // Whole pixels of three bytes, so the first becomes 3, 10, 17, 255. The level sizes 96, 24, 12
    // and 12 all divide by three, and no pixel straddles two levels.
    for (size_t i = 0; i < rgb.size(); i += 3) {
        widened.insert(widened.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {{"rgba", payload(192)}, {"rgb", widened}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = std::string("loaded['") + c.name + "']";
        ASSERT_EQ(evalText("typeof " + image), "object");
        EXPECT_EQ(evalText("Object.keys(" + image + ").join()"),
                  "data,width,height,premultiplyAlpha,bpp,hasAlpha,compressed,numberOfMipmaps,mipmaps,glFormat,"
                  "glInternalFormat,glType");
        EXPECT_EQ(evalText("[" + image + ".width, " + image + ".height, " + image + ".bpp, " + image +
                           ".compressed, " + image + ".glFormat, " + image + ".glType].join()"),
                  "8,4,32,false,6408,5121");
        EXPECT_EQ(eval(image + ".numberOfMipmaps").asInt32(), 4);
        // Each offset is the sum of the lengths before it: 128, 128 + 32 = 160, 160 + 16 = 176.
        // The last level ends at 192, the size of the data.
        EXPECT_EQ(evalText("JSON.stringify(" + image + ".mipmaps)"),
                  R"([{"offset":0,"length":128},{"offset":128,"length":32},{"offset":160,"length":16},)"
                  R"({"offset":176,"length":16}])");
        EXPECT_TRUE(scriptBytes(image + ".data") == c.data);
    }
}

// A lossless WebP holding every colour value under every alpha (x the
// colour, y the alpha, the colour bytes kept where alpha is 0): the script
// gets round(c × a / 255) for all 65,536 pairs, in each channel.
TEST_F(ImageLoadingTest, WebpIsPremultipliedWithExactRoundingForEveryPair) {
    // putdata fills row by row, so alpha selects the row and c the column. As c runs over 0 to
    // 255, so do 255 - c and c ^ 0x55, which is how a single picture covers all pairs in three
    // channels.
    ASSERT_EQ(filetest::python(R"PY(
import sys
from PIL import Image
im = Image.new('RGBA', (256, 256))
im.putdata([(c, 255 - c, c ^ 0x55, a) for a in range(256) for c in range(256)])
im.save(sys.argv[1] + 'pairs.webp', lossless=True, exact=True, quality=0, method=0)
)PY",
                               {root}),
              0);
    eval(kRecorder);
    eval("jsb.loadImage('pairs.webp', keep('pairs'))");
    ASSERT_TRUE(pumpUntilDelivered());
    ASSERT_TRUE(eval("loaded['pairs'].premultiplyAlpha").asBool());
    const std::vector<uint8_t> got = scriptBytes("loaded['pairs'].data");
    // Fatal, because the loop below indexes into the bytes without further checks.
    ASSERT_EQ(got.size(), size_t(256 * 256 * 4));
    int wrong = 0;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            const uint8_t* p = &got[(a * 256 + c) * 4];
            const unsigned straight[3] = {c, 255 - c, c ^ 0x55};
            for (int k = 0; k < 3; ++k) {
                // Adding 127 before the division rounds to nearest; 255 is odd, so there are no
                // ties. Colour 1 gives 254 / 255 = 0 at alpha 127 and 255 / 255 = 1 at alpha 128.
                // All mismatches are counted, but the first five at most are printed.
                if (p[k] != (straight[k] * a + 127) / 255 && ++wrong <= 5) {
                    ADD_FAILURE() << "colour " << straight[k] << " alpha " << a << " gives " << int(p[k]);
                }
            }
            // Alpha itself must come through unchanged; a difference adds one to the count without
            // a message of its own.
            wrong += p[3] != a;
        }
    }
    EXPECT_EQ(wrong, 0);
}
