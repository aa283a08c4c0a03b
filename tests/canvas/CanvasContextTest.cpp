/*
 * Drives a CanvasRenderingContext2D through its public calls and checks two results: the state its
 * back end ends up with, and the pixel data handed to the buffer callback. The tables run every
 * row on a fresh context, so no row sees what an earlier one set. Where the public text fields are
 * compared too, they show that font text is stored as given, while setTextAlign, setTextBaseline
 * and setFillStyle change the back end and leave their fields at the initial text.
 */
#include "CanvasTestSupport.h"

#include "engine/canvas/CanvasRenderingContext2D.h"

#include <gtest/gtest.h>

#include <string>

using engine::CanvasRenderingContext2D;

namespace {

// A text with no readable font is still stored in ctx.font, while the back end shows Arial at 30,
// which is also what it starts with. The search is case-sensitive and may begin in the middle of
// the text, so "Bold 20px Georgia" is read from the 20 on and is not bold.
TEST(CanvasContext, SetFontParsesSizeBoldAndFamily) {
    struct Case {
        const char* text;
        const char* family;
        double size;
        bool bold;
    };
    const Case cases[] = {
        {"bold 24px Arial", "Arial", 24, true},
        {"italic bold 12.5px sans-serif", "sans-serif", 12.5, true},
        {"Bold 20px Georgia", "Georgia", 20, false},
        {"BOLD 20px Georgia", "Georgia", 20, false},
        {"12pt Arial", "Arial", 30, false},
        {"16px \"My Font\"", "\"My Font\"", 16, false},
        {"16px \"My Font\" x", "Arial", 30, false},  // a quoted family must end the text
        {"junk;;bold 18px Title", "Title", 18, true},
        {"5px", "Arial", 30, false},
    };
    for (const Case& c : cases) {
        CanvasRenderingContext2D ctx(10, 10);
        ctx.setFont(c.text);
        EXPECT_EQ(ctx.font, c.text);
        EXPECT_EQ(ctx.backend().fontName(), c.family) << c.text;
        EXPECT_EQ(ctx.backend().fontSize(), c.size) << c.text;
        EXPECT_EQ(ctx.backend().bold(), c.bold) << c.text;
    }
}

TEST(CanvasContext, SameFontTextLeavesTheBackEndUntouched) {
    CanvasRenderingContext2D ctx(10, 10);
    ctx.setFont("10px sans-serif");  // the field's initial text: never applied
    EXPECT_EQ(ctx.backend().fontName(), "Arial");
    EXPECT_EQ(ctx.backend().fontSize(), 30);
    ctx.setFont("bold 12px Georgia");
    // Plants a value the context does not know of. Were the equal text applied again, Georgia
    // would take the place of Spy.
    ctx.backend().updateFont("Spy", 1, false);
    ctx.setFont("bold 12px Georgia");
    EXPECT_EQ(ctx.backend().fontName(), "Spy");
    // A long text is read as a short one.
    ctx.setFont(std::string(2000, ' ') + "bold 13px Georgia");
    EXPECT_EQ(ctx.backend().fontName(), "Georgia");
    EXPECT_EQ(ctx.backend().fontSize(), 13);
    EXPECT_TRUE(ctx.backend().bold());
}

// The first fillText on a new context gives two calls and a fillRect after it one more, so the
// second row expects 3. Empty text, path building, save and restore give none.
TEST(CanvasContext, CallsTheCallbackAfterEachChangeOfPixels) {
    struct Case {
        const char* what;
        void (*act)(CanvasRenderingContext2D&);
        int calls;
        bool drawnBefore = false;  // counted after a first fillRect
    };
    const Case cases[] = {
        {"first fillText", [](CanvasRenderingContext2D& c) { c.fillText("a", 0, 10); }, 2},
        {"fillText then fillRect", [](CanvasRenderingContext2D& c) { c.fillText("a", 0, 10); c.fillRect(0, 0, 1, 1); }, 3},
        {"same width", [](CanvasRenderingContext2D& c) { c.setWidth(20); }, 1},
        {"clearRect", [](CanvasRenderingContext2D& c) { c.clearRect(0, 0, 5, 5); }, 0, true},
        {"clearRect of a new context", [](CanvasRenderingContext2D& c) { c.clearRect(0, 0, 5, 5); }, 1},
        {"empty fillText", [](CanvasRenderingContext2D& c) { c.fillText("", 0, 10); }, 0},
        {"empty strokeText", [](CanvasRenderingContext2D& c) { c.strokeText("", 0, 10); }, 0},
        {"stroke", [](CanvasRenderingContext2D& c) { c.stroke(); }, 1},
        {"moveTo, lineTo, save, restore", [](CanvasRenderingContext2D& c) { c.moveTo(0, 0); c.lineTo(1, 1); c.save(); c.restore(); }, 0},
    };
    for (const Case& c : cases) {
        CanvasRenderingContext2D ctx(20, 10);
        // Drawn before the callback is set, so this fillRect is not in the count.
        if (c.drawnBefore) ctx.fillRect(0, 0, 1, 1);
        int calls = 0;
        int64_t size = 0;
        ctx.setCanvasBufferUpdatedCallback([&](const engine::Data& d) {
            ++calls;
            size = d.getSize();
        });
        c.act(ctx);
        EXPECT_EQ(calls, c.calls) << c.what;
        // Four bytes per pixel: 20 * 10 * 4 = 800. With no call, size still holds its initial 0
        // and there is nothing to compare.
        if (calls) EXPECT_EQ(size, 20 * 10 * 4) << c.what;
    }
}

TEST(CanvasContext, ZeroSizeGivesOnePixel) {
    CanvasRenderingContext2D ctx(0, 0);
    // Starts at -1 so that a callback that never comes cannot pass for a size.
    int64_t size = -1;
    ctx.setCanvasBufferUpdatedCallback([&](const engine::Data& d) { size = d.getSize(); });
    ctx.fillRect(0, 0, 1, 1);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(ctx._width, 0);
}

TEST(CanvasContext, AlignmentAndBaselineTextsAreExact) {
    struct Case {
        const char* text;
        int align;     // after "right", -1: unchanged
        int baseline;  // after "top"
    };
    const Case cases[] = {
        {"left", 0, 0},   {"center", 1, 0},  {"middle", 1, 1},   {"right", 2, 0},  {"start", 2, 0},
        {"end", 2, 0},    {"Center", 2, 0},  {"bottom", 2, 2},   {"alphabetic", 2, 2}, {"top", 2, 0},
        {"MIDDLE", 2, 0}, {"hanging", 2, 0},
    };
    for (const Case& c : cases) {
        CanvasRenderingContext2D ctx(10, 10);
        // Known start values make a refused text visible: it leaves 2 for the alignment and 0 for
        // the baseline. "center", for example, gives alignment 1 but leaves the baseline at 0.
        ctx.setTextAlign("right");
        ctx.setTextBaseline("top");
        ctx.setTextAlign(c.text);
        ctx.setTextBaseline(c.text);
        EXPECT_EQ(ctx.backend().textAlign(), c.align) << c.text;
        EXPECT_EQ(ctx.backend().textBaseLine(), c.baseline) << c.text;
        EXPECT_EQ(ctx.textAlign, "start");
        EXPECT_EQ(ctx.textBaseline, "alphabetic");
    }
}

TEST(CanvasContext, StartsAsTheBackEndStartsAndKeepsStyleTexts) {
    CanvasRenderingContext2D ctx(10, 10);
    EXPECT_EQ(ctx.backend().fillStyle().a, 0.0f);
    EXPECT_EQ(ctx.backend().lineWidth(), 0.0f);
    EXPECT_EQ(ctx.backend().textBaseLine(), 2);
    ctx.setFillStyle("rgba(255,0,51,0.5)");
    EXPECT_EQ(ctx.backend().fillStyle().r, 1.0f);
    EXPECT_EQ(ctx.backend().fillStyle().b, 51 / 255.0f);
    EXPECT_EQ(ctx.backend().fillStyle().a, 0.5f);
    EXPECT_EQ(ctx.fillStyle, "#000");
    ctx.setLineWidth(3);
    EXPECT_EQ(ctx.lineWidth, 3);
    EXPECT_EQ(ctx.backend().lineWidth(), 3);
    // Invisible until a fill colour is set.
    ctx.setFont("20px DejaVuSans");
    // A second context, because ctx already has a fill colour by now.
    CanvasRenderingContext2D fresh(40, 30);
    fresh.fillText("X", 0, 25);
    EXPECT_TRUE(canvastest::allZero(fresh.backend().getDataRef()));
    EXPECT_EQ(fresh.createLinearGradient(0, 0, 1, 1), nullptr);
}

} // namespace
