#pragma once
// Width x height pixels, 4 bytes each (R, G, B, A, straight alpha), rows
// top-first. Plain value; any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::ui {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * 4; }
};

} // namespace platform::ui
