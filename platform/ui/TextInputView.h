#pragma once
// The editing core shared by the single-line text field and the multi-line
// text view: the committed text with a caret (a byte offset on a code-point
// boundary), the marked text of an input-method composition (shown at the
// caret and part of text() while it lasts, as the device's controls do),
// first-responder status through the keyboard model, and the hooks a
// delegate sets: should-change (may refuse an edit) and editing-changed
// (after every edit, composition steps included). setText() fires no hook.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace platform::ui {

// The keys a text control handles itself.
enum class Key { Backspace, Delete, Left, Right, Home, End, Return, Escape };

class TextInputView : public View {
public:
    explicit TextInputView(Rect frame = {}) : View(frame) {}
    ~TextInputView() override;

    // The text shown: committed text with the marked text at the caret.
    const std::string& text() const { return text_; }
    // Replaces the text, ends any composition and puts the caret at the end.
    void setText(std::string text);
    const std::string& markedText() const { return marked_; }
    bool hasMarkedText() const { return !marked_.empty(); }
    size_t caret() const { return caret_; } // in the committed text

    // Editing, as the keyboard model hands it over. insertText ends a
    // composition with the committed text; setMarkedText("") cancels one.
    void insertText(const std::string& text);
    void setMarkedText(const std::string& text);
    void handleKey(Key key);

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    // (location, length) in bytes of the text, and the replacement.
    using ShouldChange = std::function<bool(size_t location, size_t length, const std::string& replacement)>;
    void setShouldChangeHook(ShouldChange hook) { shouldChange_ = std::move(hook); }
    // Asked when the control is about to become first responder; false keeps it out.
    using ShouldBegin = std::function<bool(TextInputView& sender)>;
    void setShouldBeginHook(ShouldBegin hook) { shouldBegin_ = std::move(hook); }
    // A control that is not editable shows its text and takes no focus or edits.
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    using EditingChanged = std::function<void(TextInputView& sender)>;
    void setEditingChangedTarget(EditingChanged target) { editingChanged_ = std::move(target); }

    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);

    bool acceptsPresses() const override { return editable_; }
    // A press on the control focuses it.
    bool handleTap() override;
    std::string displayedText() const override { return text_; }
    bool hasContent() const override { return true; }

protected:
    // Return: the field asks its should-return hook, the view inserts a line break.
    virtual void returnPressed() = 0;
    // What the control draws for the committed text (bullets when secure).
    virtual std::string shownText(const std::string& committed) const { return committed; }
    // Text, marked text (underlined) and caret in `box`, one line or wrapped.
    void drawText(cairo_t* cr, Rect box, bool singleLine) const;

private:
    // Replaces committed bytes [from, to) with `with` (after the should-change
    // hook) and leaves the caret after it.
    bool replaceCommitted(size_t from, size_t to, const std::string& with);
    void rebuild();
    void changed();

    std::string committed_;
    std::string marked_;
    std::string text_;
    size_t caret_ = 0;
    double fontSize_ = 17;
    Color textColor_ = Color::black();
    ShouldChange shouldChange_;
    ShouldBegin shouldBegin_;
    bool editable_ = true;
    EditingChanged editingChanged_;
};

} // namespace platform::ui
