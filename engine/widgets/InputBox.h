#pragma once
// The text input box: one process-wide single-line field or multi-line view
// along the bottom of the GL view (the view layer's view that hosts the game
// frame, in the application delegate's window), with a confirm button,
// raised by the keyboard's height while the keyboard shows. What the player
// types goes to the event handler as "input", "confirm" and "complete"
// events (the application hands it the scripts' `jsb.onTextInput`).
//
// The controls are made on first use and kept for the life of the process;
// closing only takes the current one off the screen. While the box is shown
// the GL view passes no touches to the scripts: a touch that begins on it
// completes the box instead (the application wires both through
// setTouchGate and the GL view's completer).
//
// Threads: main thread only.

#include "engine/widgets/InputBoxOptions.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class Button;
class TextField;
class TextInputView;
class TextView;
} // namespace platform::ui

namespace engine {

class InputBox {
public:
    using Options = InputBoxOptions;

    // Opens the box, or applies the options again when it is open.
    static void show(const Options& options);
    // Closes the box without an event; harmless when it is closed.
    static void hide();
    // "complete" with the current text, then hide.
    static void complete();

    // Receives the box's events with the text; none: they are dropped.
    static void setEventHandler(std::function<void(const char* event, const std::string& text)> handler);
    // Tells the GL view whether to hold its touches back (true while shown).
    static void setTouchGate(std::function<void(bool prevent)> gate);

    static bool isShown();
    // The controls (null until the first show of their kind) and the current one.
    static std::shared_ptr<platform::ui::TextField> textField();
    static std::shared_ptr<platform::ui::TextView> textView();
    static std::shared_ptr<platform::ui::TextInputView> currentControl();
    static std::shared_ptr<platform::ui::Button> confirmButton();

    // Box heights, points.
    static constexpr double kSingleLineHeight = 40;
    static constexpr double kMultiLineHeight = 120;
};

} // namespace engine
