/*
 * Draws text, rectangles and line strokes into one R,G,B,A byte buffer, kept in _imageData and
 * viewed without a copy by a pixman image and a cairo surface. Text is laid out by pango, drawn
 * into a scratch surface and composited over the buffer; strokes go through cairo straight into
 * it; rectangles and clears write the bytes directly. recreateBuffer has to come before drawing,
 * and it rebuilds both views when it replaces the buffer. The stack of saved contexts is shared
 * between instances, so a save by one back end blocks the strokes of another.
 */
#include "platform/graphics/CanvasBackend.h"

#include "engine/foundation/Log.h"
#include "platform/graphics/Fonts.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the buffer's byte order relies on little-endian pixel words");

namespace platform::graphics {

namespace {

int64_t s_maxPixels = int64_t(8192) * 8192;
std::string& systemFontFamilies() {
    static std::string families = "sans-serif,Noto Sans CJK SC";
    return families;
}

// Pango sizes are ints of 1/1024 px; larger glyphs only cost memory.
constexpr double kMaxFontPixels = 10000.0;

// The graphics-context stack: each entry holds a reference to its cairo
// context (and so to the surface over its owner's buffer). An owner removes
// its own entries before that buffer goes.
struct StackEntry {
    const CanvasBackend* owner;
    cairo_t* context;  // may be null when the owner has none
};

std::vector<StackEntry>& contextStack() {
    static std::vector<StackEntry> stack;
    return stack;
}

// Saturating conversion, since casting a double that does not fit is undefined. The negated test
// also catches NaN: NaN and -5 give 0, 3.9 gives 3, 1e12 gives 4294967295.
uint32_t toUnsigned32(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return uint32_t(v);
}

// The length is passed explicitly, so text with a NUL byte inside counts as invalid too and is not
// drawn.
bool isValidUtf8(const std::string& text) { return g_utf8_validate(text.data(), gssize(text.size()), nullptr); }

} // namespace

// At least 1, so that the 1 x 1 buffer recreateBuffer falls back to is never above the limit. A
// buffer that already exists is not checked again.
void CanvasBackend::setMaxPixels(int64_t pixels) { s_maxPixels = std::max<int64_t>(pixels, 1); }
int64_t CanvasBackend::maxPixels() { return s_maxPixels; }
// A font already resolved keeps the old list until updateFont runs again.
void CanvasBackend::setSystemFontFamilies(const std::string& families) { systemFontFamilies() = families; }

CanvasBackend::CanvasBackend() {
    // Fontconfig's first read happens here, on this thread, before pango's font map starts its own.
    ensureFontsRead();
    _pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted, greyscale: sub-pixel colour fringes are wrong on a transparent buffer.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(_pango, options);
    cairo_font_options_destroy(options);
    // Glyph positions keep their fractions; measureLayout rounds up once for the whole text
    // instead.
    pango_context_set_round_glyph_positions(_pango, FALSE);
    // Resolved at once, so that _font is never null when a layout is made.
    updateFont("Arial", 30.0, false);
}

CanvasBackend::~CanvasBackend() {
    dropContext();
    dropScratch();
    if (_font) pango_font_description_free(_font);
    if (_pango) g_object_unref(_pango);
}

// Releases everything that points into the pixel bytes, which neither the cairo surface nor the
// pixman image owns, so it has to run before those bytes are replaced. This back end's entries can
// lie anywhere in the stack, so all of it is walked; the others keep their order.
void CanvasBackend::dropContext() {
    auto& stack = contextStack();
    for (auto it = stack.begin(); it != stack.end();) {
        if (it->owner == this) {
            if (it->context) cairo_destroy(it->context);
            it = stack.erase(it);
        } else {
            ++it;
        }
    }
    if (_context) cairo_destroy(_context);
    if (_surface) cairo_surface_destroy(_surface);
    if (_pixmanBuffer) pixman_image_unref(_pixmanBuffer);
    _context = nullptr;
    _surface = nullptr;
    _pixmanBuffer = nullptr;
}

// The pixman image reads the scratch surface's memory and therefore goes first. ensureScratch also
// calls this on a half-built pair; the zeroed sizes make its next call start afresh.
void CanvasBackend::dropScratch() {
    if (_pixmanScratch) pixman_image_unref(_pixmanScratch);
    if (_scratch) cairo_surface_destroy(_scratch);
    _pixmanScratch = nullptr;
    _scratch = nullptr;
    _scratchWidth = _scratchHeight = 0;
}

// Old pixels stay in a reused scratch, so the caller clears the part it needs. On a 2000 x 600
// buffer, a 50 x 20 text allocates 1024 x 256, and later texts up to that size reuse it.
bool CanvasBackend::ensureScratch(int width, int height) {
    if (_scratch && width <= _scratchWidth && height <= _scratchHeight) return true;
    dropScratch();
    // Room for the buffer's width at once: labels grow a little at a time.
    width = std::max(width, std::min(_width, 1024));
    height = std::max(height, std::min(_height, 256));
    _scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(_scratch) != CAIRO_STATUS_SUCCESS) {
        dropScratch();
        return false;
    }
    // Read in the buffer's own format (text is drawn with red and blue
    // swapped), so compositing takes pixman's same-format fast path.
    _pixmanScratch = pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height,
                                              reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(_scratch)),
                                              cairo_image_surface_get_stride(_scratch));
    if (!_pixmanScratch) {
        dropScratch();
        return false;
    }
    _scratchWidth = width;
    _scratchHeight = height;
    return true;
}

// The new bytes are allocated before anything old is dropped, so a refusal leaves the previous
// buffer, its views and its saved contexts as they were. Success removes this back end's stack
// entries, so stroke draws nothing until saveContext is called again.
bool CanvasBackend::recreateBuffer(int64_t w, int64_t h) {
    w = std::clamp<int64_t>(w, 1, kMaxSide);
    h = std::clamp<int64_t>(h, 1, kMaxSide);
    unsigned char* bytes = nullptr;
    // The clamped sides keep the product far inside 64 bits: 32767 x 32767 is 1073676289.
    if (w * h > s_maxPixels) {
        engine::log("canvas: a %lld x %lld buffer is above the limit of %lld pixels; kept the previous one",
                    (long long)w, (long long)h, (long long)s_maxPixels);
    } else {
        bytes = static_cast<unsigned char*>(std::calloc(size_t(w * h), 4));
        if (!bytes) {
            engine::log("canvas: no memory for a %lld x %lld buffer; kept the previous one", (long long)w,
                        (long long)h);
        }
    }
    if (!bytes) {
        // The buffer always exists: a refused first one is 1 x 1.
        if (_imageData.isNull() && (w > 1 || h > 1)) recreateBuffer(1, 1);
        // False even when the 1 x 1 fallback was made, since that is not the size asked for. The
        // inner call cannot recurse again because both its sides are 1.
        return false;
    }
    dropContext();
    _imageData.adoptBuffer(bytes, w * h * 4);
    _width = int(w);
    _height = int(h);
    // Text is composited OVER these bytes as R,G,B,A: no swizzle pass.
    _pixmanBuffer = pixman_image_create_bits(PIXMAN_a8b8g8r8, _width, _height, reinterpret_cast<uint32_t*>(bytes),
                                             _width * 4);
    // A scratch wider or taller than the new buffer is given up, so a shrunken canvas does not
    // hold on to memory sized for the larger one.
    if (_scratchWidth > _width || _scratchHeight > _height) dropScratch();
    // Strokes go through cairo straight into the R,G,B,A bytes: cairo's pixel
    // word holds B,G,R,A, so stroke colours are given with red and blue swapped.
    _surface = cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_ARGB32, _width, _height, _width * 4);
    if (cairo_surface_status(_surface) == CAIRO_STATUS_SUCCESS) {
        _context = cairo_create(_surface);
        if (cairo_status(_context) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(_context);
            _context = nullptr;
        }
    }
    // Only strokes need the cairo context. Text goes through the pixman image and rectangles
    // through the bytes, so the new buffer is still usable and the result stays true.
    if (!_context) {
        engine::log("canvas: no drawing context for a %d x %d buffer", _width, _height);
        cairo_surface_destroy(_surface);
        _surface = nullptr;
    }
    return true;
}

void CanvasBackend::fontsForText() {
    ensureFontsRead();
    // Fonts read again: the name may find its face now.
    if (_fontsGeneration != fontsGeneration()) updateFont(_fontName, _fontSize, _bold);
}

// Tries the name itself, then the name the family map gives for it, then the system families. For
// a bold "Foo" that means "Foo-Bold", then the entry for "Foo", then the system list in bold. When
// a face is found, weight and slant come from that face and not from the bold flag.
void CanvasBackend::updateFont(const std::string& name, double size, bool bold) {
    ensureFontsRead();
    // Noted after the read, so that fontsForText resolves again only when the fonts change later.
    _fontsGeneration = fontsGeneration();
    _fontSize = size;
    _bold = bold;
    // fontsForText passes _fontName itself as name, so this can be a self-assignment, and name
    // must not be used as the old value after it.
    _fontName = name;
    PangoFontDescription* font = pango_font_description_new();
    FontFace face;
    bool found = findFontByName(bold ? name + "-Bold" : name, &face);
    if (!found) {
        auto& map = fontFamilyNameMap();
        auto it = map.find(name);
        found = it != map.end() && findFontByName(it->second, &face);
    }
    if (found) {
        pango_font_description_set_family(font, face.family.c_str());
        pango_font_description_set_weight(font, PangoWeight(face.weight));
        pango_font_description_set_style(font, face.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    } else {
        pango_font_description_set_family(font, systemFontFamilies().c_str());
        pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    }
    // NaN is handled apart because a clamp does not catch it. A size of 0 becomes 1 px and 20000
    // becomes 10000, but _fontSize keeps the raw value, which place and the stroke width work
    // from.
    double pixels = std::isnan(size) ? 1.0 : std::clamp(size, 1.0, kMaxFontPixels);
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    if (_font) pango_font_description_free(_font);
    _font = font;
}

std::string CanvasBackend::describeFont() {
    fontsForText();
    PangoFont* font = pango_context_load_font(_pango, _font);
    if (!font) return std::string();
    PangoFontDescription* desc = pango_font_describe_with_absolute_size(font);
    char* text = pango_font_description_to_string(desc);
    std::string out = text ? text : "";
    g_free(text);
    pango_font_description_free(desc);
    g_object_unref(font);
    return out;
}

// The caller owns the layout and has to unref it. fontsForText comes first, or the layout may use
// a font resolved before a re-read.
PangoLayout* CanvasBackend::makeLayout(const std::string& text) {
    PangoLayout* layout = pango_layout_new(_pango);
    pango_layout_set_font_description(layout, _font);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

// Uses the logical box, so spaces count, and rounds up to whole pixels: 20500 pango units are
// about 20.02 px and give 21.
TextSize CanvasBackend::measureLayout(PangoLayout* layout) const {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {std::ceil(float(double(logical.width) / PANGO_SCALE)),
            std::ceil(float(double(logical.height) / PANGO_SCALE))};
}

TextSize CanvasBackend::measureText(const std::string& text) {
    // Asked before the checks, so a replaced measurer also sees empty and invalid text.
    if (_measurer) return _measurer(text);
    if (text.empty() || !isValidUtf8(text)) return {};
    fontsForText();
    PangoLayout* layout = makeLayout(text);
    const TextSize size = measureLayout(layout);
    g_object_unref(layout);
    return size;
}

DrawPoint CanvasBackend::convertDrawPoint(double x, double y, const std::string& text) {
    return place(x, y, measureText(text));
}

// Turns the anchor point into the top left corner of the layout. y1 is the bottom of a band one
// font size tall, and the rest of the line height is split evenly above and below it. For size 30
// and a 100 x 36 text at (200, 100), align 1 gives x = 150, and baseline 1 gives y1 = 115 and y =
// 115 - 30 - 3 = 82, which centres the text on the point. Other align values keep x as the left
// edge; other baselines put the band's bottom at y.
DrawPoint CanvasBackend::place(double x, double y, const TextSize& size) const {
    const double s = _fontSize;
    DrawPoint p{x, y};
    if (_textAlign == 2) p.x = x - size.width;
    else if (_textAlign == 1) p.x = x - size.width * 0.5;
    double y1 = y;
    if (_textBaseLine == 0) y1 = y + s;
    else if (_textBaseLine == 1) y1 = y + s * 0.5;
    p.y = y1 - s - (size.height - s) * 0.5;
    return p;
}

void CanvasBackend::fillText(const std::string& text, double x, double y, double) { drawText(text, x, y, false); }
void CanvasBackend::strokeText(const std::string& text, double x, double y, double) { drawText(text, x, y, true); }

// Places the text, cuts its box to the buffer, draws it alone into the scratch and composites the
// result once. The layout is released by hand, so every return after makeLayout needs its own
// unref.
void CanvasBackend::drawText(const std::string& text, double x, double y, bool strokeMode) {
    if (text.empty() || _imageData.isNull() || !isValidUtf8(text)) return;
    fontsForText();
    // One layout both measures and draws.
    PangoLayout* layout = makeLayout(text);
    // A replaced measurer moves the text only; the glyphs still come from the layout.
    const DrawPoint p = place(x, y, _measurer ? _measurer(text) : measureLayout(layout));
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !_pixmanBuffer) {
        g_object_unref(layout);
        return;
    }
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);

    // The stroke-width attribute is a percentage of the font size.
    const double strokeWidth = strokeMode ? _fontSize * (double(_lineWidth) * 2.0) / 100.0 : 0.0;
    // Half the stroke lies outside the glyph outline, and 2 px are added on top. Size 30 with line
    // width 2 gives a stroke of 30 * 4 / 100 = 1.2 px and a margin of 1 + 2 = 3. The cap bounds
    // the box for huge widths.
    const double margin = std::min(std::ceil(std::fabs(strokeWidth) / 2.0), double(kMaxSide)) + 2.0;
    // Ink can stick out of the logical box, and spaces make the logical box wider than the ink, so
    // the area covers both.
    const double left = std::floor(p.x + std::min(ink.x, logical.x) - margin);
    const double top = std::floor(p.y + std::min(ink.y, logical.y) - margin);
    const double right = std::ceil(p.x + std::max(ink.x + ink.width, logical.x + logical.width) + margin);
    const double bottom = std::ceil(p.y + std::max(ink.y + ink.height, logical.y + logical.height) + margin);
    // Clamped as doubles, because a far-off position would not fit an int. On a buffer 50 wide, a
    // text from -40 to 60 gives 0 to 50, while one from 60 to 90 gives 50 to 50 and is dropped as
    // empty below.
    const int x0 = int(std::clamp(left, 0.0, double(_width)));
    const int y0 = int(std::clamp(top, 0.0, double(_height)));
    const int x1 = int(std::clamp(right, 0.0, double(_width)));
    const int y1 = int(std::clamp(bottom, 0.0, double(_height)));
    if (x1 <= x0 || y1 <= y0) {
        g_object_unref(layout);
        return;
    }

    // The text's own transparency layer, covering the text box only.
    const int bw = x1 - x0, bh = y1 - y0;
    if (!ensureScratch(bw, bh)) {
        g_object_unref(layout);
        return;
    }
    // The bytes are cleared behind cairo's back, so it has to be flushed before and told of the
    // change after. Rows are stepped by the stride, as the scratch may be wider than this text.
    cairo_surface_flush(_scratch);
    unsigned char* scratchBytes = cairo_image_surface_get_data(_scratch);
    const int stride = cairo_image_surface_get_stride(_scratch);
    for (int row = 0; row < bh; ++row) std::memset(scratchBytes + size_t(row) * stride, 0, size_t(bw) * 4);
    cairo_surface_mark_dirty(_scratch);
    cairo_t* cr = cairo_create(_scratch);
    // The scratch can be larger than the box, so drawing is held to the part just cleared.
    cairo_rectangle(cr, 0, 0, bw, bh);
    cairo_clip(cr);
    // p is in buffer coordinates and the scratch starts at (x0, y0). The offset is negative when
    // the text begins outside the buffer, and the clip cuts that part off.
    cairo_move_to(cr, p.x - x0, p.y - y0);
    if (!strokeMode) {
        // Opaque red goes to cairo as blue, whose pixel word 0xFF0000FF lies in memory as FF 00 00
        // FF, which is red again when read as R,G,B,A.
        cairo_set_source_rgba(cr, _fillStyle.b, _fillStyle.g, _fillStyle.r, _fillStyle.a);
        pango_cairo_show_layout(cr, layout);
    } else {
        // Width 0 (or below) fills: with the foreground colour removed, in black.
        if (!(strokeWidth > 0)) {
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            pango_cairo_show_layout(cr, layout);
            cairo_move_to(cr, p.x - x0, p.y - y0);
        }
        // A positive width strokes the outline only, 0 only fills, and a negative one fills and
        // then strokes with its absolute value.
        if (strokeWidth != 0 && std::isfinite(strokeWidth)) {
            pango_cairo_layout_path(cr, layout);
            cairo_set_line_width(cr, std::fabs(strokeWidth));
            cairo_set_source_rgba(cr, _strokeStyle.b, _strokeStyle.g, _strokeStyle.r, _strokeStyle.a);
            cairo_stroke(cr);
        }
    }
    // cairo keeps its first error and ignores later drawing, so one check covers all the steps
    // above. It has to be read before the context is destroyed; on an error the buffer stays
    // untouched.
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(_scratch);
    g_object_unref(layout);
    if (drawn) {
        pixman_image_composite32(PIXMAN_OP_OVER, _pixmanScratch, nullptr, _pixmanBuffer, 0, 0, 0, 0, x0, y0, bw, bh);
    }
}

// The position plays no part: a width and height of at least 1 clear the whole buffer, and
// anything smaller, such as 0.5, clears nothing.
void CanvasBackend::clearRect(double, double, double width, double height) {
    if (_imageData.isNull()) return;
    if (std::floor(width) >= 1 && std::floor(height) >= 1) {
        std::memset(_imageData.getBytes(), 0, size_t(_imageData.getSize()));
    }
}

void CanvasBackend::fillRect(double x, double y, double width, double height) {
    if (_imageData.isNull()) return;
    const uint64_t W = uint64_t(_width), H = uint64_t(_height);
    const uint64_t X = toUnsigned32(x), Y = toUnsigned32(y), RW = toUnsigned32(width), RH = toUnsigned32(height);
    // A rectangle that is not wholly inside is skipped, not cut to fit. The sums are 64-bit, so
    // even saturated values cannot wrap round and pass.
    if (X + RW > W || Y + RH > H) return;
    const uint8_t r = uint8_t(int(_fillStyle.r * 255.0f));
    const uint8_t g = uint8_t(int(_fillStyle.g * 255.0f));
    const uint8_t b = uint8_t(int(_fillStyle.b * 255.0f));
    unsigned char* bytes = _imageData.getBytes();
    // Rows count from the last row of the buffer.
    for (uint64_t row = H - (Y + RH); row < H - Y; ++row) {
        unsigned char* p = bytes + (row * W + X) * 4;
        for (uint64_t col = 0; col < RW; ++col, p += 4) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

// An entry is pushed even without a context, so that saves and restores still pair up. The extra
// reference is the entry's own and is released by restoreContext or dropContext.
void CanvasBackend::saveContext() {
    if (_context) cairo_save(_context);
    contextStack().push_back({this, _context ? cairo_reference(_context) : nullptr});
}

// Pops the top entry whichever back end pushed it, so restores have to follow the order of saves
// across all of them. On an empty stack nothing happens.
void CanvasBackend::restoreContext() {
    auto& stack = contextStack();
    if (stack.empty()) return;
    StackEntry top = stack.back();
    stack.pop_back();
    if (top.context) {
        cairo_restore(top.context);
        cairo_destroy(top.context);
    }
}

// Points are only collected here and handed to cairo by stroke, so one path can be stroked more
// than once and survives a new buffer.
void CanvasBackend::beginPath() { _path.clear(); }

void CanvasBackend::moveTo(float x, float y) {
    // A non-finite point would put cairo's context into its error state for good.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    _path.push_back({true, x, y});
}

void CanvasBackend::lineTo(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    _path.push_back({false, x, y});
}

void CanvasBackend::stroke() {
    const auto& stack = contextStack();
    // Holds only if this back end saved its context after the last successful recreateBuffer and
    // no other back end's save lies above it.
    if (stack.empty() || stack.back().owner != this || !_context || stack.back().context != _context) return;
    if (!std::isfinite(_lineWidth) || _lineWidth < 0) return;
    // stroke replays the whole list each time, so cairo starts with an empty path. A list that
    // begins with a line works too: without a current point cairo treats it as a move.
    cairo_new_path(_context);
    for (const PathPoint& point : _path) {
        if (point.move) cairo_move_to(_context, point.x, point.y);
        else cairo_line_to(_context, point.x, point.y);
    }
    cairo_set_line_width(_context, _lineWidth);
    cairo_set_source_rgba(_context, _strokeStyle.b, _strokeStyle.g, _strokeStyle.r, _strokeStyle.a);
    cairo_stroke(_context);
    // Makes sure the strokes are in the bytes before getDataRef's callers read them or text and
    // rectangles write there directly.
    cairo_surface_flush(_surface);
}

} // namespace platform::graphics
