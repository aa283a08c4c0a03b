#pragma once
// A view that shows text in the system font (pango), wrapped to its width.
//
// Threads: main thread only.

#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class TextAlignment { Left, Center, Right };

class Label : public View {
public:
    static std::shared_ptr<Label> create(Rect frame = {});
    explicit Label(Rect frame = {}) : View(frame) {}

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); setNeedsDisplay(); }
    double fontSize() const { return fontSize_; }
    void setFontSize(double size) { fontSize_ = size; setNeedsDisplay(); }
    bool isBold() const { return bold_; }
    void setBold(bool bold) { bold_ = bold; setNeedsDisplay(); }
    Color textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = color; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; setNeedsDisplay(); }
    // 0: any number of lines; otherwise the text is cut after that many.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines) { lines_ = lines; setNeedsDisplay(); }
    TextWrap lineBreakMode() const { return wrap_; }
    void setLineBreakMode(TextWrap wrap) { wrap_ = wrap; setNeedsDisplay(); }

    std::string displayedText() const override { return text_; }
    // The text is centred vertically in the bounds, as labels do.
    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return !text_.empty(); }

private:
    std::string text_;
    double fontSize_ = 17;
    bool bold_ = false;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    TextWrap wrap_ = TextWrap::Word;
};

} // namespace platform::ui
