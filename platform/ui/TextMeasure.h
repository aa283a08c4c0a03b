#pragma once
// Measures text as the labels draw it: pango with the system font
// (fontconfig: Noto Sans CJK, then DejaVu Sans), sizes in points, metrics unhinted
// so the results do not depend on a scale.
//
// Threads: main thread only (one shared pango context).

#include "platform/ui/Geometry.h"

#include <string>

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace platform::ui {

enum class TextWrap { Word, Char };
// The system font's faces (Noto Sans CJK SC regular, medium and bold).
enum class FontWeight { Regular, Medium, Bold };

class TextMeasure {
public:
    // The bounding size of the text in the system font of `fontSize` points,
    // wrapped at `constraint.width` (kUnbounded: one line per paragraph).
    // The height constraint does not cut lines; the width returned is the
    // widest line's, the height that of all lines.
    static Size boundingRect(const std::string& text, double fontSize, Size constraint,
                             TextWrap wrap = TextWrap::Char, bool bold = false);
    static Size boundingRect(const std::string& text, double fontSize, Size constraint, TextWrap wrap,
                             FontWeight weight);
    // The height of one line of the system font.
    static double lineHeight(double fontSize, FontWeight weight = FontWeight::Regular);

    // A layout set up for drawing or measuring in the given cairo context's
    // font map (caller unrefs it). `width` <= 0 or kUnbounded: no wrapping.
    static PangoLayout* makeLayout(const std::string& text, double fontSize, double width,
                                   TextWrap wrap, bool bold, cairo_t* cr);
    static PangoLayout* makeLayout(const std::string& text, double fontSize, double width,
                                   TextWrap wrap, FontWeight weight, cairo_t* cr);
};

} // namespace platform::ui
