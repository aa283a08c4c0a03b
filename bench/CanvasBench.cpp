// The canvas: fillText against pango and cairo used directly, then what
// scripts pay per call (buffer handed over as a new Uint8Array each time),
// measureText, CSS colours, font texts and loadFont's sources.

#include "engine/bindings/canvas/jsb_canvas.h"
#include "engine/canvas/CSSColorParser.h"
#include "engine/canvas/CanvasRenderingContext2D.h"
#include "engine/canvas/FontTexts.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include "PairTurns.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* kLabel = "Score: 1234567 pts!!";  // 20 characters
constexpr int kLabelW = 512, kLabelH = 128;

// Pango and cairo used directly: a new layout per call with the same font
// and text, measured, drawn into a 512 x 128 cairo surface and flushed, as
// a user uploading from the surface's own pixels would draw it.
class BareLabel {
public:
    BareLabel()
        : _surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLabelW, kLabelH)),
          _cr(cairo_create(_surface)),
          _font(pango_font_description_from_string("sans-serif")) {
        pango_font_description_set_absolute_size(_font, 32 * PANGO_SCALE);
    }
    ~BareLabel() {
        pango_font_description_free(_font);
        cairo_destroy(_cr);
        cairo_surface_destroy(_surface);
    }
    void fillText() {
        PangoLayout* layout = pango_cairo_create_layout(_cr);
        pango_layout_set_font_description(layout, _font);
        pango_layout_set_text(layout, kLabel, -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_set_source_rgba(_cr, 1, 1, 1, 1);
        cairo_move_to(_cr, 10, 80 - h);
        pango_cairo_show_layout(_cr, layout);
        g_object_unref(layout);
        cairo_surface_flush(_surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(_surface));
    }

private:
    cairo_surface_t* _surface;
    cairo_t* _cr;
    PangoFontDescription* _font;
};

// Our context with a native no-op callback against the bare label, both
// timed in the same turns (PairTurns.h), so both meet the same font caches
// and the same load, and only on an undisturbed CPU (Core::Quiet): the two
// sides are different mixes of calls and memory copies, so a CPU's slow
// spell slowed them by different shares and moved the ratio between runs.
void canvasFillTextPair(benchmark::State& state, pairturns::Side side) {
    engine::CanvasRenderingContext2D ctx(kLabelW, kLabelH);
    size_t seen = 0;
    ctx.setCanvasBufferUpdatedCallback([&seen](const engine::Data& d) { seen += size_t(d.getSize()); });
    ctx.setFont("32px sans-serif");
    ctx.setFillStyle("white");
    BareLabel bare;
    auto oursSide = [&] { ctx.fillText(kLabel, 10, 80); };
    auto bareSide = [&] { bare.fillText(); };
    pairturns::runPair(state, "canvas_filltext", side, oursSide, bareSide, pairturns::Core::Quiet);
    benchmark::DoNotOptimize(seen);
}

// Iterations of a repetition: 5 turns of both sides each (about 0.2 ms).
constexpr int kFillTextIterations = 1000;

// The spread of the repetitions beside their median.
void withExtremes(benchmark::internal::Benchmark* b) {
    pairturns::pairedSide<kFillTextIterations>(b);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void canvas_filltext_ours(benchmark::State& state) { canvasFillTextPair(state, pairturns::Side::Ours); }
BENCHMARK(canvas_filltext_ours)->Name("canvas_filltext/ours")->Apply(withExtremes);

void canvas_filltext_baseline(benchmark::State& state) { canvasFillTextPair(state, pairturns::Side::Baseline); }
BENCHMARK(canvas_filltext_baseline)->Name("canvas_filltext/baseline")->Apply(withExtremes);

// The script engine with the canvas classes, or one started here.
bool canvasEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() && !engine->init()) return false;
    if (!jsb_engine_CanvasRenderingContext2D_class) {
        se::Object* global = engine->getGlobalObject();
        se::Value jsb;
        if (!global->getProperty("jsb", &jsb) || !jsb.isObject()) {
            engine->evalString("var jsb = globalThis.jsb || {}; globalThis.jsb = jsb;");
            global->getProperty("jsb", &jsb);
        }
        js_register_engine_CanvasRenderingContext2D(jsb.asObject());
        jsb_register_canvas_accessors(global);
    }
    return true;
}

void runScript(benchmark::State& state, const std::string& setup, const char* step) {
    if (!canvasEngine() || !se::ScriptEngine::getInstance()->evalString(setup.c_str())) {
        state.SkipWithError("no script engine");
        return;
    }
    for (auto _ : state) {
        se::ScriptEngine::getInstance()->evalString(step);
    }
}

// ms per fillText from script, the buffer arriving as a new Uint8Array.
void canvas_script_filltext(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    runScript(state,
              "var benchCanvas = new jsb.CanvasRenderingContext2D(" + std::to_string(w) + "," + std::to_string(h) +
                  "); var benchBytes = 0;"
                  "benchCanvas._setCanvasBufferUpdatedCallback(function (d) { benchBytes += d.length; });"
                  "benchCanvas.font = '24px sans-serif'; benchCanvas.fillStyle = 'white';"
                  "function benchFill() { for (var i = 0; i < 10; i++) benchCanvas.fillText('Label', 4, 28); }",
              "benchFill()");
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(canvas_script_filltext)->Args({128, 32})->Args({512, 128})->Args({1024, 1024})->Unit(benchmark::kMillisecond);

// _fillImageData from script with a 1024 x 1024 RGBA array, which the context ignores.
void canvas_script_fillimagedata(benchmark::State& state) {
    runScript(state,
              "var benchImage = new jsb.CanvasRenderingContext2D(64, 64);"
              "var benchPixels = new Uint8Array(1024 * 1024 * 4);"
              "function benchFillImage() { for (var i = 0; i < 10; i++) benchImage._fillImageData(benchPixels, 0, 0, 1024, 1024); }",
              "benchFillImage()");
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(canvas_script_fillimagedata);

void canvas_script_measuretext(benchmark::State& state) {
    runScript(state,
              "var benchMeasure = new jsb.CanvasRenderingContext2D(64, 64); benchMeasure.font = '24px sans-serif';"
              "function benchMeasureText() { for (var i = 0; i < 100; i++) benchMeasure.measureText('Label ' + i); }",
              "benchMeasureText()");
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(canvas_script_measuretext);

void canvas_parse_css_color(benchmark::State& state) {
    const char* texts[] = {"red", "#0f8", "#102030", "rgba(10, 20, 30, 0.5)", "hsl(120, 100%, 50%)", "yellowgreen"};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::parseCSSColor(texts[i++ % 6]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(canvas_parse_css_color);

// setFont with the text already set (one comparison) and with a new text each time.
void canvas_set_font(benchmark::State& state) {
    engine::CanvasRenderingContext2D ctx(16, 16);
    const bool same = state.range(0) == 0;
    const std::string texts[2] = {"bold 24px Arial", "italic 12.5px sans-serif"};
    size_t i = 0;
    for (auto _ : state) {
        ctx.setFont(same ? texts[0] : texts[i++ & 1]);
    }
    state.SetLabel(same ? "same text" : "new text");
}
BENCHMARK(canvas_set_font)->Arg(0)->Arg(1);

// loadFont's source: the 1,006-byte one that never closes ("url(' " and
// 1,000 spaces; seconds for a backtracking reader), and a closed one of the
// same length.
void canvas_font_source_parse(benchmark::State& state) {
    const bool closed = state.range(0) == 1;
    const std::string source = closed ? "url('" + std::string(499, ' ') + "a" + std::string(499, ' ') + "')"
                                      : "url(' " + std::string(1000, ' ');
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::fontSourcePath(source));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
    state.SetLabel(closed ? "closed, 1006 bytes" : "unclosed, 1006 bytes");
}
BENCHMARK(canvas_font_source_parse)->Arg(0)->Arg(1);

} // namespace
