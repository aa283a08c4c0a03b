#pragma once
// The overlay's public face: show and hide the floating button and the rate
// panel, set the maximum rate and the colour theme. Every operation that
// reaches the button makes it on first use, which shows it.
//
// Threads: main thread, except acc_showTouch and acc_hiddenTouch (any thread).

#include "platform/ui/Geometry.h"

#include <cstdint>

namespace speed_overlay {

class acc {
public:
    static void acc_showTouch();
    static void acc_hiddenTouch();
    static void acc_showOperation();
    static void acc_hiddenOperation();
    // 1 or more (compared as a double) sets the maximum; the rate stays.
    static void acc_setMaxRate(int64_t max);
    // 0 to 3 sets the button's theme; larger values are ignored.
    static void acc_setTheme(unsigned theme);
    static void acc_setFrame(platform::ui::Rect frame, double cornerRadius);
};

} // namespace speed_overlay
