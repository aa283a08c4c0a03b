/*
 * Draws into small CanvasBackend buffers and checks the bytes that come out. A typical test sizes
 * the buffer with recreateBuffer, sets styles or a font, draws, and reads the result through
 * getDataRef: four bytes a pixel, top row first. Paths reach the buffer only between saveContext
 * and restoreContext, on a context stack that the canvases share. The pixel limit and the map of
 * loaded fonts are shared too, so a test that changes them affects later ones. The font tests
 * expect the DejaVu families to be installed.
 */
#include "CanvasTestSupport.h"

#include "engine/canvas/CanvasRenderingContext2D.h"
#include "platform/graphics/CanvasBackend.h"
#include "platform/graphics/Fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using platform::graphics::CanvasBackend;
using platform::graphics::TextSize;

namespace {

// Returns a copy, so a snapshot taken before drawing stays as it was while the buffer changes.
std::vector<uint8_t> bytesOf(const CanvasBackend& b) {
    const engine::Data& d = b.getDataRef();
    return std::vector<uint8_t>(d.getBytes(), d.getBytes() + d.getSize());
}

// A 4 x 3 buffer whose every byte is its own index + 1, so untouched bytes show.
void fillPattern(CanvasBackend& b) {
    ASSERT_TRUE(b.recreateBuffer(4, 3));
    // 4 x 3 pixels of four bytes take the values 1 to 48. None is zero, so a cleared byte cannot
    // pass for an untouched one.
    for (int i = 0; i < 48; ++i) b.getDataRef().getBytes()[i] = uint8_t(i + 1);
}

TEST(CanvasBackend, BufferIsAtLeastOnePixelAndZeroed) {
    CanvasBackend b;
    // Zero and negative sides both become 1, which leaves a single pixel of four zero bytes.
    EXPECT_TRUE(b.recreateBuffer(0, -5));
    EXPECT_EQ(b.width(), 1);
    EXPECT_EQ(b.height(), 1);
    EXPECT_EQ(bytesOf(b), std::vector<uint8_t>(4, 0));
}

TEST(CanvasBackend, FillRectWritesColourWithoutAlphaCountingRowsFromTheBottom) {
    struct Case {
        double x, y, w, h;
        std::vector<int> pixels;  // indices of the pixels that turn red
    };
    // The top buffer row of a rectangle is height - y - h. For {1, 1, 2, 2} that is 3 - 1 - 2 = 0,
    // so rows 0 and 1 and columns 1 and 2 change: pixels 1, 2, 5 and 6.
    const Case cases[] = {
        {0, 0, 2, 1, {8, 9}},         // first two pixels of the last row
        {3, 0, 2, 1, {}},             // does not fit: nothing, not clipped
        {1, 1, 2, 2, {1, 2, 5, 6}},   // rows 0 and 1 counted from the bottom
        {-3, -1, 1, 1, {8}},          // negative values become 0
        {0, 0, 4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {0, 0, 4294967296.0, 1, {}},  // saturates, then does not fit
    };
    for (const Case& c : cases) {
        CanvasBackend b;
        fillPattern(b);
        std::vector<uint8_t> expected = bytesOf(b);
        for (int p : c.pixels) {
            // The fourth byte is left out on purpose: pixel 8 keeps the pattern's 36 in byte 35,
            // although the fill style has alpha 1.
            expected[p * 4 + 0] = 255;
            expected[p * 4 + 1] = 0;
            expected[p * 4 + 2] = 0;
        }
        b.setFillStyle(1, 0, 0, 1);
        b.fillRect(c.x, c.y, c.w, c.h);
        // Comparing the whole buffer also catches a write outside the rectangle.
        EXPECT_EQ(bytesOf(b), expected) << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
}

TEST(CanvasBackend, ClearRectClearsAllOrNothing) {
    struct Case {
        double x, y, w, h;
        bool clears;
    };
    // Position plays no part: a rectangle at 100, 100 lies outside the 4 x 3 buffer and still
    // clears all of it. What decides is the size, where a side of 0.5 or 0.99 clears nothing.
    const Case cases[] = {{100, 100, 1, 1, true}, {0, 0, 0.5, 10, false}, {0, 0, 10, 0.99, false},
                          {-5, 2, 1.5, 1, true}};
    for (const Case& c : cases) {
        CanvasBackend b;
        fillPattern(b);
        const std::vector<uint8_t> before = bytesOf(b);
        b.clearRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(canvastest::allZero(b.getDataRef()), c.clears) << c.x << "," << c.w << "," << c.h;
        if (!c.clears) EXPECT_EQ(bytesOf(b), before);
    }
}

TEST(CanvasBackend, PlacesTextBoxByAlignmentAndBaseline) {
    CanvasBackend b;
    b.updateFont("Arial", 30, false);
    // A fixed box of 101 x 36 takes the place of real measuring, so the expected points do not
    // depend on installed fonts.
    b.setMeasurerForTesting([](const std::string&) { return TextSize{101, 36}; });
    struct Case {
        int align, baseline;
        double x, expectedX, expectedY;
    };
    // Alignment moves x by nothing, half the width or the whole width: 50 - 50.5 = -0.5 and 50 -
    // 101 = -51. Baseline 1 moves y up by half the height, 18; baselines 0 and 2 move it by 3 and
    // by 36 - 3 = 33.
    const Case cases[] = {
        {0, 0, 10, 10, 100 - 3}, {0, 1, 10, 10, 100 - 18}, {0, 2, 10, 10, 100 - 33},
        {1, 2, 50, -0.5, 100 - 33}, {2, 0, 50, -51, 100 - 3},
    };
    for (const Case& c : cases) {
        b.setTextAlign(c.align);
        b.setTextBaseLine(c.baseline);
        auto p = b.convertDrawPoint(c.x, 100, "x");
        EXPECT_DOUBLE_EQ(p.x, c.expectedX) << c.align << "/" << c.baseline;
        EXPECT_DOUBLE_EQ(p.y, c.expectedY) << c.align << "/" << c.baseline;
    }
}

TEST(CanvasBackend, DrawnInkLiesInsideTheMeasuredBox) {
    for (const char* text : {"Hg", "W", "jÅ|", "two\nlines"}) {
        CanvasBackend b;
        ASSERT_TRUE(b.recreateBuffer(200, 120));
        b.updateFont("DejaVu Sans", 24, false);
        b.setFillStyle(1, 1, 1, 1);
        b.setTextBaseLine(0);
        const TextSize size = b.measureText(text);
        // The same 30, 20 goes to convertDrawPoint and to fillText, so p is the corner of the box
        // the text should be drawn in.
        const auto p = b.convertDrawPoint(30, 20, text);
        b.fillText(text, 30, 20, -1);
        const canvastest::Box ink = canvastest::inkBox(b.getDataRef(), b.width());
        ASSERT_FALSE(ink.empty()) << text;
        // One pixel of slack is left on each side, because antialiased edges can touch the pixel
        // next to the outline.
        EXPECT_GE(ink.left, p.x - 1) << text;
        EXPECT_GE(ink.top, p.y - 1) << text;
        EXPECT_LE(ink.right + 1, p.x + size.width + 1) << text;
        EXPECT_LE(ink.bottom + 1, p.y + size.height + 1) << text;
    }
}

TEST(CanvasBackend, RedTextLandsInTheFirstByteOfEachPixel) {
    CanvasBackend b;
    ASSERT_TRUE(b.recreateBuffer(64, 40));
    b.updateFont("DejaVu Sans", 30, true);
    b.setFillStyle(1, 0, 0, 1);
    b.fillText("M", 5, 35, -1);
    const engine::Data& d = b.getDataRef();
    int opaque = 0;
    for (int64_t i = 0; i < d.getSize(); i += 4) {
        EXPECT_EQ(d.getBytes()[i + 1], 0);
        EXPECT_EQ(d.getBytes()[i + 2], 0);
        // Full red at partial coverage is stored premultiplied, so the red byte equals the alpha
        // byte at the glyph's edges too, not just inside it.
        EXPECT_EQ(d.getBytes()[i], d.getBytes()[i + 3]);
        opaque += d.getBytes()[i + 3] == 255;
    }
    // An empty buffer would pass the checks in the loop, so a number of fully opaque pixels is
    // required as well.
    EXPECT_GT(opaque, 50);
}

TEST(CanvasBackend, SemiTransparentTextKeepsColoursPremultiplied) {
    CanvasBackend b;
    ASSERT_TRUE(b.recreateBuffer(120, 40));
    b.updateFont("DejaVu Serif", 28, false);
    b.setFillStyle(0.9f, 0.5f, 0.2f, 0.6f);
    b.fillText("Sample", 2, 34, -1);
    b.setStrokeStyle(0.2f, 1.0f, 0.7f, 0.3f);
    b.setLineWidth(3);
    b.strokeText("Sample", 8, 38, -1);
    const engine::Data& d = b.getDataRef();
    int drawn = 0;
    for (int64_t i = 0; i < d.getSize(); i += 4) {
        const uint8_t* p = d.getBytes() + i;
        // Premultiplied colour cannot exceed its alpha. The fill's red is 0.9 * 0.6 * 255, about
        // 138, under an alpha of 153; without the multiplication it would be about 230 and fail.
        ASSERT_LE(p[0], p[3]);
        ASSERT_LE(p[1], p[3]);
        ASSERT_LE(p[2], p[3]);
        drawn += p[3] != 0;
    }
    EXPECT_GT(drawn, 100);
}

TEST(CanvasBackend, StrokeTextWidthZeroFillsInBlack) {
    CanvasBackend b;
    ASSERT_TRUE(b.recreateBuffer(80, 40));
    b.updateFont("DejaVu Sans", 30, true);
    b.setStrokeStyle(0, 1, 0, 1);
    // Width 0 does not mean no drawing: the glyph is filled, and in black, although the stroke
    // style is green.
    b.setLineWidth(0);
    b.strokeText("H", 5, 35, -1);
    const engine::Data& d = b.getDataRef();
    int black = 0;
    for (int64_t i = 0; i < d.getSize(); i += 4) {
        EXPECT_EQ(d.getBytes()[i + 1], 0) << "no green with width 0";
        black += d.getBytes()[i + 3] == 255;
    }
    EXPECT_GT(black, 50);

    // The new buffer starts zeroed, so the black glyph is gone, while the font and the green
    // stroke style set earlier still apply.
    ASSERT_TRUE(b.recreateBuffer(80, 40));
    b.setLineWidth(2);  // 30 * 4 / 100 = 1.2 px outline
    b.strokeText("H", 5, 35, -1);
    int green = 0;
    for (int64_t i = 0; i < d.getSize(); i += 4) {
        EXPECT_EQ(d.getBytes()[i], 0);
        green += d.getBytes()[i + 1] > 0;
    }
    EXPECT_GT(green, 20);
}

TEST(CanvasBackend, ResolvesFontNamesThenTheLoadedMapThenTheSystemFont) {
    // The map outlives this test and the entry is not removed, so other tests in the same process
    // can find "FooMapped" too.
    platform::graphics::fontFamilyNameMap().emplace("FooMapped", "DejaVu Serif");
    struct Case {
        const char* name;
        bool bold;
        const char* described;
    };
    // The expected fonts hold where DejaVu Sans is what the system font resolves to and Arial
    // itself is not installed.
    const Case cases[] = {
        {"DejaVu Serif", false, "DejaVu Serif 20px"},          // family
        {"DejaVuSansMono", false, "DejaVu Sans Mono 20px"},     // PostScript name
        {"DejaVu Sans Bold", false, "DejaVu Sans Bold 20px"},   // full name
        {"DejaVuSans", true, "DejaVu Sans Bold 20px"},          // name + "-Bold"
        {"FooMapped", false, "DejaVu Serif 20px"},              // loaded-font map
        {"FooMapped", true, "DejaVu Serif 20px"},               // mapped name without "-Bold"
        {"Arial", false, "DejaVu Sans 20px"},                   // system font
        {"Arial", true, "DejaVu Sans Bold 20px"},               // bold system font
        {"\"DejaVu Serif\"", false, "DejaVu Sans 20px"},        // quotes stay in the name
    };
    for (const Case& c : cases) {
        // A new backend for each case keeps a font found earlier from standing in for a failed
        // lookup.
        CanvasBackend b;
        b.updateFont(c.name, 20, c.bold);
        EXPECT_EQ(b.describeFont(), c.described) << c.name << (c.bold ? " bold" : "");
    }
}

TEST(CanvasBackend, StrokesOnlyBetweenSaveAndRestoreAndBeginPathEmptiesThePath) {
    CanvasBackend b;
    ASSERT_TRUE(b.recreateBuffer(20, 20));
    b.setStrokeStyle(0, 0, 1, 1);
    b.setLineWidth(2);
    b.moveTo(0, 5);
    b.lineTo(20, 5);
    b.stroke();
    EXPECT_TRUE(canvastest::allZero(b.getDataRef())) << "no context outside save/restore";

    b.saveContext();
    // The path was added before saveContext and outlived the stroke that drew nothing, so it need
    // not be built again.
    b.stroke();
    b.restoreContext();
    const engine::Data& d = b.getDataRef();
    // Path coordinates count rows from the top, unlike fillRect. A line at y = 5 of width 2 covers
    // rows 4 and 5 completely, so the pixel in column 10 of row 5 is fully opaque.
    const uint8_t* row5 = d.getBytes() + (5 * 20 + 10) * 4;
    EXPECT_EQ(row5[2], 255) << "blue in byte 2";
    EXPECT_EQ(row5[0], 0);
    EXPECT_EQ(row5[3], 255);

    b.clearRect(0, 0, 20, 20);
    // clearRect erases pixels but not the path. Without beginPath the next stroke would draw the
    // line at 5 again.
    b.beginPath();
    EXPECT_EQ(b.pathSegmentCount(), 0u);
    b.moveTo(0, 15);
    b.lineTo(20, 15);
    b.saveContext();
    b.stroke();
    b.restoreContext();
    EXPECT_EQ(d.getBytes()[(5 * 20 + 10) * 4 + 3], 0) << "the erased line stays erased";
    EXPECT_EQ(d.getBytes()[(15 * 20 + 10) * 4 + 3], 255);
    b.restoreContext();  // an empty stack: nothing
}

TEST(CanvasBackend, ContextStackSurvivesCanvasesGoingAndBuffersChanging) {
    auto a = std::make_unique<CanvasBackend>();
    auto b = std::make_unique<CanvasBackend>();
    ASSERT_TRUE(a->recreateBuffer(16, 16));
    ASSERT_TRUE(b->recreateBuffer(16, 16));
    a->saveContext();
    b->setStrokeStyle(1, 1, 1, 1);
    b->setLineWidth(4);
    b->moveTo(0, 8);
    b->lineTo(16, 8);
    b->stroke();  // a's context is on top: b draws nowhere
    EXPECT_TRUE(canvastest::allZero(a->getDataRef()));
    EXPECT_TRUE(canvastest::allZero(b->getDataRef()));
    b->saveContext();
    // Destroying b must take its context off the shared stack; otherwise it would stay on top and
    // a's next stroke would draw nothing.
    b.reset();  // deleted with an unmatched save
    a->setStrokeStyle(1, 1, 1, 1);
    a->setLineWidth(4);
    a->moveTo(0, 8);
    a->lineTo(16, 8);
    a->stroke();  // a is on top again
    EXPECT_FALSE(canvastest::allZero(a->getDataRef()));

    ASSERT_TRUE(a->recreateBuffer(8, 8));  // its old context leaves the stack
    a->stroke();
    EXPECT_TRUE(canvastest::allZero(a->getDataRef()));
    // The context a saved has already gone with its old buffer, so both calls must cope with
    // having nothing of a's to restore.
    a->restoreContext();
    a->restoreContext();
}

TEST(CanvasBackend, RefusesBuffersAboveThePixelLimitAndClampsSides) {
    engine::CanvasRenderingContext2D ctx(10, 10);
    // The width is cut to 32767, and 32767 x 10 = 327,670 pixels is far below the limit, so the
    // resize goes through.
    ctx.setWidth(1e9f);
    EXPECT_EQ(ctx.backend().width(), 32767);
    EXPECT_EQ(ctx.backend().height(), 10);
    // 32767 x 32767 is over a thousand million pixels against a limit of about 67 million. The
    // resize is refused and the old buffer stays, while _height keeps the value asked for.
    ctx.setHeight(1e9f);  // 32767 x 32767: above 8192 x 8192
    EXPECT_EQ(ctx.backend().width(), 32767);
    EXPECT_EQ(ctx.backend().height(), 10);
    EXPECT_EQ(ctx._height, 1e9f);
    ctx.fillRect(0, 0, 1e9f, 1e9f);
    ctx.setFillStyle("red");
    // Row 9 from the bottom of 10 rows is buffer row 0, so the last pixel of the first row turns
    // red. That also shows the buffer is still usable after the refused resize.
    ctx.fillRect(32766, 9, 1, 1);
    EXPECT_EQ(ctx.backend().getDataRef().getBytes()[32766 * 4], 255);

    const int64_t limit = CanvasBackend::maxPixels();
    // The limit is static, hence the saved value put back at the end. Left at 100, it would refuse
    // even the 20 x 20 buffers of other tests.
    CanvasBackend::setMaxPixels(100);
    engine::CanvasRenderingContext2D big(1e9f, 1e9f);
    // A refusal in the constructor has no earlier buffer to keep, so the canvas ends up with one
    // pixel.
    EXPECT_EQ(big.backend().width(), 1);
    EXPECT_EQ(big.backend().getDataRef().getSize(), 4);
    CanvasBackend::setMaxPixels(limit);
}

} // namespace
