/*
 * Keeps an editable UTF-8 string as committed bytes, a caret offset into them and the text being
 * composed, and draws the result with Pango. Typed text, Backspace and Delete go through
 * replaceCommitted(), which asks the should-change hook and, once allowed, edits, moves the caret
 * and calls rebuild(). Composition steps alter only the marked text. Whatever alters either string
 * must end in rebuild(), because text() returns the joined copy cached there. Focus is held by the
 * shared Keyboard object, not by a flag here.
 */
#include "platform/ui/TextInputView.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMeasure.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace platform::ui {

namespace {

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9), A9 & C0 is 80 and matches, while
// the lead byte C3 gives C0 and does not.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the lead byte: in "aé" (3 bytes) offset 3
// goes to 1. Offset 0 stays 0.
size_t previousBoundary(const std::string& s, size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(s[at])) --at;
    return at;
}

size_t nextBoundary(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && continuation(s[at])) ++at;
    return at;
}

} // namespace

TextInputView::~TextInputView() = default;

void TextInputView::setText(std::string text) {
    committed_ = std::move(text);
    marked_.clear();
    caret_ = committed_.size();
    rebuild();
}

void TextInputView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable) resignFirstResponder();
}

// A refusal by the hook still ends the composition, so text_ is rebuilt here; an accepted edit has
// already been rebuilt.
void TextInputView::insertText(const std::string& text) {
    if (!editable_) return;
    marked_.clear(); // the composition ends in the committed text
    if (!replaceCommitted(caret_, caret_, text)) rebuild();
    changed();
}

// The should-change hook is not asked for composition steps, and an unchanged string returns early
// without reporting an edit.
void TextInputView::setMarkedText(const std::string& text) {
    if (!editable_) return;
    if (text == marked_) return;
    marked_ = text;
    rebuild();
    changed();
}

void TextInputView::handleKey(Key key) {
    if (!editable_) return;
    if (hasMarkedText()) return; // the input method owns the keys while composing
    switch (key) {
    case Key::Backspace:
        if (caret_ > 0 && replaceCommitted(previousBoundary(committed_, caret_), caret_, {})) changed();
        break;
    case Key::Delete:
        if (caret_ < committed_.size()) {
            size_t at = caret_;
            if (replaceCommitted(at, nextBoundary(committed_, at), {})) {
                caret_ = at;
                changed();
            }
        }
        break;
    case Key::Left: caret_ = previousBoundary(committed_, caret_); break;
    case Key::Right: caret_ = nextBoundary(committed_, caret_); break;
    case Key::Home: caret_ = 0; break;
    case Key::End: caret_ = committed_.size(); break;
    case Key::Return: returnPressed(); break;
    case Key::Escape: resignFirstResponder(); break;
    }
    setNeedsDisplay();
}

// On refusal nothing is altered. Replacing [1, 3) of "abcd" with "X" asks the hook about (1, 2,
// "X"), then gives "aXd" with the caret at 2.
bool TextInputView::replaceCommitted(size_t from, size_t to, const std::string& with) {
    if (shouldChange_ && !shouldChange_(from, to - from, with)) return false;
    committed_.replace(from, to - from, with);
    caret_ = from + with.size();
    rebuild();
    return true;
}

// Committed "hello" with the caret at 2 and marked "ni" gives "henillo"; the caret itself stays at
// 2.
void TextInputView::rebuild() {
    text_ = committed_;
    text_.insert(caret_, marked_);
    setNeedsDisplay();
}

void TextInputView::changed() {
    if (!editingChanged_) return;
    auto target = editingChanged_; // the target may replace itself
    target(*this);
}

// A control that already has focus returns true without asking the should-begin hook again. The
// control must be owned by a shared_ptr.
bool TextInputView::becomeFirstResponder() {
    if (!editable_) return false;
    auto self = std::dynamic_pointer_cast<TextInputView>(shared_from_this());
    if (isFirstResponder()) return true;
    if (shouldBegin_ && !shouldBegin_(*self)) return false;
    Keyboard::instance().began(self);
    return true;
}

bool TextInputView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    // An unfinished composition is discarded, not committed, before the keyboard is told.
    marked_.clear();
    rebuild();
    Keyboard::instance().ended(*this);
    return true;
}

bool TextInputView::isFirstResponder() const { return Keyboard::instance().firstResponder().get() == this; }

void TextInputView::setFontSize(double size) {
    fontSize_ = size;
    setNeedsDisplay();
}

void TextInputView::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

bool TextInputView::handleTap() { return becomeFirstResponder(); }

void TextInputView::drawText(cairo_t* cr, Rect box, bool singleLine) const {
    // The halves are converted separately because bullets can differ in byte length from the
    // characters they replace; offsets below therefore use before.size(), not caret_.
    std::string before = shownText(committed_.substr(0, caret_));
    std::string after = shownText(committed_.substr(caret_));
    std::string shown = before + marked_ + after;
    PangoLayout* layout =
        TextMeasure::makeLayout(shown, fontSize_, singleLine ? 0 : box.width, TextWrap::Char, false, cr);
    if (!marked_.empty()) {
        PangoAttrList* attributes = pango_attr_list_new();
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = unsigned(before.size());
        underline->end_index = unsigned(before.size() + marked_.size());
        pango_attr_list_insert(attributes, underline);
        pango_layout_set_attributes(layout, attributes);
        // The layout holds its own reference to the list, so only ours is dropped.
        pango_attr_list_unref(attributes);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double textHeight = double(logical.height) / PANGO_SCALE;
    // A 20-high line in a 30-high box starts 5 below its top; a taller line overflows equally
    // above and below and is clipped.
    double top = singleLine ? box.y + (box.height - textHeight) * 0.5 : box.y;
    cairo_save(cr);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, textColor_.r, textColor_.g, textColor_.b, textColor_.a);
    cairo_move_to(cr, box.x, top);
    pango_cairo_show_layout(cr, layout);
    if (isFirstResponder()) {
        PangoRectangle strong;
        // The caret is drawn after the marked text, at the end of the composition.
        pango_layout_get_cursor_pos(layout, int(before.size() + marked_.size()), &strong, nullptr);
        double x = box.x + double(strong.x) / PANGO_SCALE;
        double y = top + double(strong.y) / PANGO_SCALE;
        cairo_rectangle(cr, x, y, 1.5, double(strong.height) / PANGO_SCALE);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace platform::ui
