#pragma once
// Toasts: a short text in a black rounded box that fades out by itself
// (from 0.3 s to 2.3 s after it is shown) and then removes itself. Each
// toast is its own view, named "toast"; several stack and fade on their own
// clocks. A null text shows nothing; with no top window nothing is shown.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace sdk::gamebox {

class REZMessage {
public:
    // On the top window (REZWindowManager::topWindow).
    static void showMessage(const std::optional<std::string>& text);
    // On the given view; returns the toast's box (null when nothing is shown).
    static std::shared_ptr<platform::ui::View> showMessage(const std::optional<std::string>& text,
                                                           const std::shared_ptr<platform::ui::View>& superView);
    // The one-line width of the text in the system font of `font` points,
    // its height limited to `height`: empty or null text is measured as
    // "无", a font size not above 0 is 13, a negative height 0.
    static double getWidthWithText(const std::optional<std::string>& text, double height, double font);
};

} // namespace sdk::gamebox
