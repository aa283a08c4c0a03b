#pragma once
// A view that shows text in the system font (pango; regular, medium or bold
// face), wrapped to its width by word, optionally struck through. Like
// the toolkit's label it takes no touches unless asked to
// (setUserInteractionEnabled), so a press on text laid over a control
// reaches the control.
//
// Threads: main thread only.

#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };

class Label : public View {
public:
    static std::shared_ptr<Label> create(Rect frame = {});
    explicit Label(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); setNeedsDisplay(); }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; setNeedsDisplay(); }
    FontWeight weight() const { return weight_; }
    void setWeight(FontWeight weight) { weight_ = weight; setNeedsDisplay(); }
    bool isBold() const { return weight_ == FontWeight::Bold; }
    void setBold(bool bold) { setWeight(bold ? FontWeight::Bold : FontWeight::Regular); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; setNeedsDisplay(); }
    // 0: any number of lines; otherwise the text is cut after that many.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines) { lines_ = lines; setNeedsDisplay(); }
    TextWrap lineBreakMode() const { return wrap_; }
    void setLineBreakMode(TextWrap wrap) { wrap_ = wrap; setNeedsDisplay(); }
    bool strikeThrough() const { return strike_; }
    void setStrikeThrough(bool strike) { strike_ = strike; setNeedsDisplay(); }

    // The size the text needs: one line (numberOfLines 1) or wrapped by word
    // at the current width, at most numberOfLines lines.
    Size sizeThatFits() const;
    // Keeps the origin; takes sizeThatFits. An empty text gives 0 x 0.
    void sizeToFit();

    std::string displayedText() const override { return text_; }
    // The text is centred vertically in the bounds, as labels do.
    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return !text_.empty(); }

private:
    PangoLayout* layout(cairo_t* cr, double width) const;

    std::string text_;
    double fontSize_ = 17;
    FontWeight weight_ = FontWeight::Regular;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    TextWrap wrap_ = TextWrap::Word;
    bool strike_ = false;
};

} // namespace platform::ui
