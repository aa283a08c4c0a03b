#pragma once
// The desktop keyboard model: the first responder among the text controls,
// the keyboard notifications and the text that reaches the first responder.
//
// A control that becomes first responder starts SDL text input (when SDL's
// video is up) with the input-method rectangle at the control, and posts
// kWillShow on the default notification center with the keyboard's end-frame
// height (the device profile's keyboardHeight, points) under kFrameEndHeight.
// Resigning, or Escape, stops text input and posts kWillHide. Typed text,
// composition text and keys go to the first responder; without one they are
// handed to the focused view (a web page) if any, else dropped. The SDL input pump and the test driver feed it the same way.
//
// Threads: main thread only.

#include "platform/ui/TextInputView.h"

#include <memory>
#include <string>

namespace platform::ui {

class Keyboard {
public:
    static constexpr const char* kWillShow = "UIKeyboardWillShowNotification";
    static constexpr const char* kWillHide = "UIKeyboardWillHideNotification";
    // User-info key: the height of the keyboard's end frame, points, as text.
    static constexpr const char* kFrameEndHeight = "UIKeyboardFrameEndUserInfoKey";

    static Keyboard& instance();

    std::shared_ptr<TextInputView> firstResponder() const { return responder_.lock(); }
    // The height the keyboard takes when shown (points).
    double height() const;

    // From the input sources; false when there is no first responder.
    bool insertText(const std::string& text);
    bool setMarkedText(const std::string& text);
    bool pressKey(Key key);

    // A view that takes keys without being a text control (a pressed web
    // page): it gets text and keys while no text control is first responder.
    // Focusing it resigns the first responder and starts SDL text input.
    void focusView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> focusedView() const { return focused_.lock(); }

    // Forgets the first responder without notifications (tests).
    void reset();

private:
    friend class TextInputView;
    Keyboard() = default;
    void began(const std::shared_ptr<TextInputView>& view);
    void ended(const TextInputView& view);

    std::weak_ptr<TextInputView> responder_;
    std::weak_ptr<View> focused_;
};

} // namespace platform::ui
