#pragma once
// A batch of touches handed from the GL view to event dispatch: each touch at
// a pixel position with its slot (0 to 9), all of one phase.
// Plain data: any thread.

#include <cstdint>
#include <vector>

namespace engine {

struct TouchInfo {
    float x = 0; // pixels
    float y = 0;
    int32_t index = 0; // slot
};

struct TouchEvent {
    enum class Type : uint8_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };

    std::vector<TouchInfo> touches;
    Type type = Type::BEGAN;
};

} // namespace engine
