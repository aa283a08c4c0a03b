/*
 * Adds a border, a placeholder, masked text and an optional view at the right edge to the text
 * drawing it inherits. Setters that affect just the look store the value and request a redraw,
 * while layoutRightView() attaches, places or detaches the right view. drawContent() settles that
 * view first, because the width left for the text depends on whether it is attached.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/TextMeasure.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cairo.h>

namespace platform::ui {

namespace {

constexpr double kTextInset = 7; // points between the border and the text

} // namespace

std::shared_ptr<TextField> TextField::create(Rect frame) { return std::make_shared<TextField>(frame); }

void TextField::setBorderStyle(BorderStyle style) {
    borderStyle_ = style;
    setNeedsDisplay();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_ == view) return;
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    layoutRightView();
}

void TextField::setRightViewMode(ViewMode mode) {
    rightViewMode_ = mode;
    layoutRightView();
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    setNeedsDisplay();
}

void TextField::layoutRightView() {
    if (!rightView_) return;
    bool editing = isFirstResponder();
    bool shown = rightViewMode_ == ViewMode::Always || (rightViewMode_ == ViewMode::WhileEditing && editing) ||
                 (rightViewMode_ == ViewMode::UnlessEditing && !editing);
    if (!shown) {
        // Hiding is done by detaching, which also frees the width for the text in drawContent().
        // rightView_ still owns the view, so it can be attached again later.
        rightView_->removeFromSuperview();
        return;
    }
    Rect own = rightView_->frame();
    // Right-aligned and vertically centred at the view's own size: a 20 by 20 view in a 200 by 30
    // field goes to (180, 5).
    Rect placed{frame().width - own.width, (frame().height - own.height) * 0.5, own.width, own.height};
    if (own != placed) rightView_->setFrame(placed); // unchanged: drawing must not count as a change
    if (rightView_->superview().get() != this) addSubview(rightView_);
}

void TextField::returnPressed() {
    if (!shouldReturn_) return;
    auto hook = shouldReturn_; // the hook may replace itself
    hook(*this);
}

std::string TextField::shownText(const std::string& committed) const {
    if (!secure_) return committed;
    std::string bullets;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, giving one bullet per code
    // point. "aé" is three bytes and shows two bullets.
    for (char c : committed)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) bullets += "\u2022";
    return bullets;
}

void TextField::drawContent(cairo_t* cr) const {
    // Keeps the right view at the right edge after the field was resized.
    const_cast<TextField*>(this)->layoutRightView();
    Rect box = bounds();
    if (borderStyle_ != BorderStyle::None) {
        cairo_save(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_line_width(cr, 1);
        // A stroke is centred on its path, so the half-point inset keeps the one-point line inside
        // the bounds.
        cairo_rectangle(cr, 0.5, 0.5, box.width - 1, box.height - 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    double right = rightView_ && rightView_->superview().get() == this ? rightView_->frame().width : 0;
    // With a width of 200 and a right view of 20, the text gets 200 - 20 - 14 = 166. A field too
    // narrow for the insets gets 0, not a negative width.
    Rect textBox{kTextInset, 0, std::max(0.0, box.width - right - 2 * kTextInset), box.height};
    if (text().empty() && !placeholder_.empty()) {
        PangoLayout* layout = TextMeasure::makeLayout(placeholder_, fontSize(), 0, TextWrap::Word, false, cr);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        cairo_save(cr);
        // The placeholder is laid out without regard to the box width, so the clip keeps a long
        // one from running under the right view.
        cairo_rectangle(cr, textBox.x, textBox.y, textBox.width, textBox.height);
        cairo_clip(cr);
        cairo_set_source_rgba(cr, 0.7, 0.7, 0.72, 1);
        // Pango reports extents in its own units, and dividing by PANGO_SCALE turns the height
        // into drawing units for centring.
        cairo_move_to(cr, textBox.x, (box.height - double(logical.height) / PANGO_SCALE) * 0.5);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }
    drawText(cr, textBox, true);
}

void TextField::setPlaceholder(std::string text) {
    placeholder_ = std::move(text);
    setNeedsDisplay();
}

} // namespace platform::ui
