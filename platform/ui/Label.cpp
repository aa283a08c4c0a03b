#include "platform/ui/Label.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace platform::ui {

std::shared_ptr<Label> Label::create(Rect frame) { return std::make_shared<Label>(frame); }

void Label::drawContent(cairo_t* cr) const {
    if (text_.empty()) return;
    Rect box = bounds();
    PangoLayout* layout = TextMeasure::makeLayout(text_, fontSize_, box.width, wrap_, bold_, cr);
    if (lines_ > 0) {
        pango_layout_set_height(layout, -lines_);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout, alignment_ == TextAlignment::Center ? PANGO_ALIGN_CENTER
                                       : alignment_ == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                            : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double textHeight = double(logical.height) / PANGO_SCALE;
    cairo_save(cr);
    cairo_set_source_rgba(cr, textColor_.r, textColor_.g, textColor_.b, textColor_.a);
    cairo_move_to(cr, 0, (box.height - textHeight) * 0.5);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace platform::ui
