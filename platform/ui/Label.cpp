/*
 * Lays out text with pango for both measuring and drawing. Both go through the layout helper, so
 * they share font, wrapping and line limit, and each caller must unref the layout it gets. Pango's
 * extents are in units of 1 / PANGO_SCALE, hence the divisions.
 */
#include "platform/ui/Label.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace platform::ui {

std::shared_ptr<Label> Label::create(Rect frame) { return std::make_shared<Label>(frame); }

PangoLayout* Label::layout(cairo_t* cr, double width) const {
    PangoLayout* layout = TextMeasure::makeLayout(text_, fontSize_, width, wrap_, weight_, cr);
    if (lines_ > 0) {
        // A negative height is a line count to pango, per paragraph: -2 allows two lines, with the
        // ellipsis set below marking the cut.
        pango_layout_set_height(layout, -lines_);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    if (strike_) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attributes);
        // The layout keeps its own reference to the list, so this one is released.
        pango_attr_list_unref(attributes);
    }
    return layout;
}

Size Label::sizeThatFits() const {
    if (text_.empty()) return {0, 0};
    // One line is measured unbounded; more lines wrap at the current width.
    double width = lines_ == 1 ? 0 : frame().width;
    PangoLayout* l = layout(nullptr, width);
    if (lines_ == 1) pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_NONE);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    g_object_unref(l);
    // Rounded up so the box is not narrower than its text: 41.2 becomes 42, where 41 could force a
    // wrap or an ellipsis.
    return {std::ceil(double(logical.width) / PANGO_SCALE), std::ceil(double(logical.height) / PANGO_SCALE)};
}

void Label::sizeToFit() {
    Size size = sizeThatFits();
    Rect f = frame();
    setFrame({f.x, f.y, size.width, size.height});
}

void Label::drawContent(cairo_t* cr) const {
    if (text_.empty()) return;
    Rect box = bounds();
    PangoLayout* l = layout(cr, box.width);
    pango_layout_set_alignment(l, alignment_ == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                  : alignment_ == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                       : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    double textHeight = double(logical.height) / PANGO_SCALE;
    cairo_save(cr);
    cairo_set_source_rgba(cr, textColor_.r, textColor_.g, textColor_.b, textColor_.a);
    // Puts half the spare height above the text: 20 points of text in a box of 30 start at 5.
    // Taller text starts above the box, 40 in 30 at -5.
    cairo_move_to(cr, 0, (box.height - textHeight) * 0.5);
    pango_cairo_show_layout(cr, l);
    cairo_restore(cr);
    g_object_unref(l);
}

} // namespace platform::ui
