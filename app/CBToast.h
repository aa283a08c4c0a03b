#pragma once
// Short messages and busy indicators over the whole application, without a
// view controller: a text toast that fades out by itself, a centred
// indicator, and an indicator with a line of text that stays until hidden.
// Each kind is one shared view, made on first use and reused, so at most one
// of each is shown. The views go into the application delegate's window.
//
// Threads: the show methods may be called from any thread (off the main
// thread they are re-posted to the main queue); everything else, main thread only.

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

namespace app {

class CBToast {
public:
    // The three shared views (made on first call).
    static std::shared_ptr<platform::ui::View> currentToastView();       // indicator
    static std::shared_ptr<platform::ui::Label> currentToastLabel();     // text toast
    static std::shared_ptr<platform::ui::View> currentToastViewLabel();  // indicator with text

    // Location "top": top edge at 0.15 of the screen height; "bottom": 0.85;
    // anything else: 0.5. The label fades from 1 to 0 over `showTime` seconds.
    static void showToast(const std::string& text, const std::string& location, double showTime);
    static void showToastAction(const std::string& text); // "center", 2 s

    static void showToastAction(); // the indicator
    static void hiddenToastAction();

    // `showTime` is not used: the view stays until hiddenIndicatorToastAction.
    static void showIndicatorToast(const std::string& text, const std::string& location, double showTime);
    static void showIndicatorToastAction(const std::string& text); // "center", 2 s
    static void hiddenIndicatorToastAction();

    // The text's extent in the free direction plus 20: the width when the
    // height is fixed at `fixedValue`, else the height at that width.
    static double stringText(const std::string& text, double fontSize, bool isHeightFixed, double fixedValue);

    // Tags of the indicator and the label inside the shared views.
    static constexpr int kIndicatorTag = 10;
    static constexpr int kLabelTag = 11;
};

} // namespace app
