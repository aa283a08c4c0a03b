/*
 * Forwards the public calls to the floating button and the rate tool, letting through only a
 * maximum of at least 1 and a theme from 0 to 3.
 */
#include "speed-overlay/Acc.h"

#include "speed-overlay/AccTool.h"
#include "speed-overlay/AccTouch.h"

namespace speed_overlay {

void acc::acc_showTouch() { AccTouch::showAssistiveTouch(); }
void acc::acc_hiddenTouch() { AccTouch::hideAssistiveTouch(); }
void acc::acc_showOperation() { AccTouch::getInstance().showCenterVc(); }
void acc::acc_hiddenOperation() { AccTouch::getInstance().hideCenterVc(); }

void acc::acc_setMaxRate(int64_t max) {
    if (double(max) >= 1) AccTool::share().setMax(max);
}

void acc::acc_setTheme(unsigned theme) {
    // The parameter is unsigned, so a negative argument arrives as a huge value and is ignored
    // too.
    if (theme <= 3) AccTouch::getInstance().setTheme(theme);
}

void acc::acc_setFrame(platform::ui::Rect frame, double cornerRadius) { AccTouch::setFrame(frame, cornerRadius); }

} // namespace speed_overlay
