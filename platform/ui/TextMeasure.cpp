/*
 * Builds Pango layouts with one fixed font setup and reads text sizes from them. The makeLayout()
 * overload taking a FontWeight does the real work, and the bool overloads only map to a weight.
 * boundingRect() and lineHeight() lay out on a shared one-pixel context, while drawing code passes
 * its own cairo context, so both get the same font, wrapping and unhinted metrics. Pango counts in
 * units of 1/PANGO_SCALE, so sizes are multiplied on the way in and divided on the way out.
 */
#include "platform/ui/TextMeasure.h"

#include "platform/graphics/Fonts.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <climits>
#include <cmath>

namespace platform::ui {

namespace {

// Family list of the system font: Latin from Noto's CJK face too, so that mixed
// text keeps one baseline; DejaVu where Noto is missing.
constexpr const char* kSystemFamilies = "Noto Sans CJK SC,DejaVu Sans,sans-serif";

// Created on first use and kept for the life of the process. One pixel is enough because only
// metrics are read, nothing is drawn.
cairo_t* measuringContext() {
    static cairo_t* cr = [] {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* context = cairo_create(surface);
        // The context holds its own reference to the surface, so this drops only ours.
        cairo_surface_destroy(surface);
        return context;
    }();
    return cr;
}

// Unhinted metrics: the same text measures the same at every scale.
const cairo_font_options_t* fontOptions() {
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        return o;
    }();
    return options;
}

} // namespace

PangoLayout* TextMeasure::makeLayout(const std::string& text, double fontSize, double width, TextWrap wrap,
                                     bool bold, cairo_t* cr) {
    return makeLayout(text, fontSize, width, wrap, bold ? FontWeight::Bold : FontWeight::Regular, cr);
}

PangoLayout* TextMeasure::makeLayout(const std::string& text, double fontSize, double width, TextWrap wrap,
                                     FontWeight weight, cairo_t* cr) {
    // The same fontconfig as the canvas: a read that came back incomplete is read again.
    graphics::ensureFontsRead();
    if (!cr) cr = measuringContext();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, fontOptions());
    pango_context_set_round_glyph_positions(context, FALSE);
    // Pango does not notice changes made to a layout's context by itself; this makes the layout
    // drop what it computed with the old settings.
    pango_layout_context_changed(layout);

    PangoFontDescription* font = pango_font_description_from_string(kSystemFamilies);
    // An absolute size is in device units, so no screen resolution enters into it. Sizes below 1
    // are raised to 1.
    pango_font_description_set_absolute_size(font, std::max(1.0, fontSize) * PANGO_SCALE);
    if (weight == FontWeight::Bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    else if (weight == FontWeight::Medium) pango_font_description_set_weight(font, PANGO_WEIGHT_MEDIUM);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    // Pango takes the width as an int in its own units. A width that is zero, negative or too
    // large for that is left unset, which means no wrapping.
    if (width > 0 && width * PANGO_SCALE < double(INT_MAX)) {
        pango_layout_set_width(layout, int(std::floor(width * PANGO_SCALE)));
        // Word wrapping still breaks inside a word that is wider than a whole line.
        pango_layout_set_wrap(layout, wrap == TextWrap::Char ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

Size TextMeasure::boundingRect(const std::string& text, double fontSize, Size constraint, TextWrap wrap,
                               bool bold) {
    return boundingRect(text, fontSize, constraint, wrap, bold ? FontWeight::Bold : FontWeight::Regular);
}

double TextMeasure::lineHeight(double fontSize, FontWeight weight) {
    PangoLayout* layout = makeLayout("x", fontSize, 0, TextWrap::Word, weight, nullptr);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return double(logical.height) / PANGO_SCALE;
}

Size TextMeasure::boundingRect(const std::string& text, double fontSize, Size constraint, TextWrap wrap,
                               FontWeight weight) {
    // Pango gives an empty layout the height of one line, so empty text is answered here with zero
    // size.
    if (text.empty()) return {0, 0};
    PangoLayout* layout = makeLayout(text, fontSize, constraint.width, wrap, weight, nullptr);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

} // namespace platform::ui
