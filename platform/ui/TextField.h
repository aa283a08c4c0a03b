#pragma once
// A single-line text control: border style, background, a right view shown
// always (the input box's confirm button), return key type, keyboard type,
// secure entry (drawn as bullets) and a should-return hook that Return asks.
// Return key and keyboard types are recorded; the desktop keyboard has one
// layout, so they change nothing else.
//
// Threads: main thread only.

#include "platform/ui/TextInputView.h"

namespace platform::ui {

enum class BorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
// The device's numbering.
enum class ReturnKeyType { Default = 0, Go = 1, Next = 4, Search = 6, Send = 7, Done = 9 };
enum class KeyboardType { Default = 0, URL = 3, NumberPad = 4, EmailAddress = 7, DecimalPad = 8 };
enum class ViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

class TextField : public TextInputView {
public:
    static std::shared_ptr<TextField> create(Rect frame = {});
    explicit TextField(Rect frame = {}) : TextInputView(frame) {}

    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style);
    // Laid out at the right edge, vertically centred, when the mode shows it.
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    ViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(ViewMode mode);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    // Shown in grey while the field is empty.
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string text);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    // Asked on Return; the result is not used further (the field keeps one line).
    using ShouldReturn = std::function<bool(TextField&)>;
    void setShouldReturnHook(ShouldReturn hook) { shouldReturn_ = std::move(hook); }

    void drawContent(cairo_t* cr) const override;

protected:
    void returnPressed() override;
    std::string shownText(const std::string& committed) const override;

private:
    void layoutRightView();

    BorderStyle borderStyle_ = BorderStyle::None;
    std::shared_ptr<View> rightView_;
    ViewMode rightViewMode_ = ViewMode::Never;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardType keyboardType_ = KeyboardType::Default;
    bool secure_ = false;
    std::string placeholder_;
    ShouldReturn shouldReturn_;
};

} // namespace platform::ui
