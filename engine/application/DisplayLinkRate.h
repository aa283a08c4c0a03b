#pragma once
// How the frame timer is paced for a preferred frame rate, as a display link
// is: systems from version 10 take the rate itself, older ones a frame
// interval (every n-th refresh of the 60 Hz display). Rates are sanitised
// first: negative rates are refused, 0 means the display rate, and rates above
// the display rate are capped, so the interval is never 0.
// Any thread (pure functions).

#include <optional>

namespace engine {

constexpr int kDisplayFramesPerSecond = 60;

struct DisplayLinkRate {
    bool usesPreferredFramesPerSecond = true;
    int preferredFramesPerSecond = kDisplayFramesPerSecond;
    int frameInterval = 1;

    // The rate the frame timer runs at (60 / interval, truncated, for intervals).
    int framesPerSecond() const {
        return usesPreferredFramesPerSecond ? preferredFramesPerSecond : kDisplayFramesPerSecond / frameInterval;
    }
};

// Nothing for a negative rate (the caller keeps its rate).
std::optional<int> sanitizePreferredFramesPerSecond(int fps);
// fps must be sanitised.
DisplayLinkRate displayLinkRate(int fps, float systemVersion);

} // namespace engine
