/*
 * Turns a requested rate into frame timer pacing: clamp first, then pick the rate or an interval
 * by system version.
 */
#include "engine/application/DisplayLinkRate.h"

#include <algorithm>

namespace engine {

std::optional<int> sanitizePreferredFramesPerSecond(int fps) {
    if (fps < 0) return std::nullopt;
    if (fps == 0) return kDisplayFramesPerSecond;
    return std::min(fps, kDisplayFramesPerSecond);
}

DisplayLinkRate displayLinkRate(int fps, float systemVersion) {
    DisplayLinkRate rate;
    if (systemVersion >= 10.0f) {
        rate.usesPreferredFramesPerSecond = true;
        rate.preferredFramesPerSecond = fps;
    } else {
        rate.usesPreferredFramesPerSecond = false;
        // Integer division: 25 fps gives interval 2, so the timer runs at 30.
        rate.frameInterval = std::max(1, kDisplayFramesPerSecond / std::max(1, fps));
    }
    return rate;
}

} // namespace engine
