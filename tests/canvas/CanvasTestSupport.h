#pragma once
// What the canvas tests share: the test font configuration (set before
// fontconfig first reads one) and pixel helpers.

#include "engine/foundation/Data.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace canvastest {

inline const bool kFontConfigSet = [] {
    setenv("FONTCONFIG_FILE", (std::string(ENGINE_BINARY_DIR) + "/tests/canvas/fonts.conf").c_str(), 1);
    return true;
}();

inline const char* kFreeSans = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
inline const char* kFreeSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive; right < 0: empty
    bool empty() const { return right < 0; }
};

// The pixels with any alpha.
inline Box inkBox(const engine::Data& rgba, int width) {
    Box box;
    const int64_t pixels = rgba.getSize() / 4;
    for (int64_t i = 0; i < pixels; ++i) {
        if (rgba.getBytes()[i * 4 + 3] == 0) continue;
        const int x = int(i % width), y = int(i / width);
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
    }
    return box;
}

inline bool allZero(const engine::Data& d) {
    for (int64_t i = 0; i < d.getSize(); ++i)
        if (d.getBytes()[i]) return false;
    return true;
}

} // namespace canvastest
