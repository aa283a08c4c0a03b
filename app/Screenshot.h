#pragma once
// The --screenshot of game-runtime: the view's last presented frame with the
// view layer's windows (toasts, alerts) drawn over it, as on screen, written
// as a PNG file. Main thread only (GL).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class CCEAGLView;
}

namespace app {

struct Screenshot {
    std::vector<uint8_t> rgba; // rows top first
    int width = 0;
    int height = 0;
};

// Nothing when the view has not presented a frame (not ready) or its pixels cannot be read.
std::optional<Screenshot> captureScreenshot(engine::CCEAGLView& view);

// Encodes in memory and replaces the file whole (a fresh temporary beside
// it, then a rename), so a planted link or a half-written file never
// results. False on failure, with one line naming the call that failed.
bool writeScreenshot(const std::string& path, const Screenshot& shot);

} // namespace app
