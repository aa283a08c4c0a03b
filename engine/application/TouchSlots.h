#pragma once
// The view's ten touch slots: a touch takes the lowest free slot when it
// begins and keeps it until it ends or is cancelled. A began event that finds
// no free slot for one of its touches is dropped whole; its touches that did
// get a slot keep it. Main thread only.

#include "engine/application/TouchEvent.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

class TouchSlots {
public:
    static constexpr int kSlotCount = 10;

    // A system touch: a stable identity for the touch's whole life and its
    // position in pixels.
    struct Touch {
        uint64_t id = 0;
        float x = 0;
        float y = 0;
    };

    // Each returns the batch to dispatch, or nothing when there is nothing to
    // dispatch. Moves, ends and cancels of touches that hold no slot add nothing.
    std::optional<TouchEvent> began(const std::vector<Touch>& touches);
    std::optional<TouchEvent> moved(const std::vector<Touch>& touches);
    std::optional<TouchEvent> ended(const std::vector<Touch>& touches);
    std::optional<TouchEvent> cancelled(const std::vector<Touch>& touches);

    uint32_t usedMask() const { return _touchIds; }

private:
    std::optional<TouchEvent> collect(const std::vector<Touch>& touches, TouchEvent::Type type, bool release);

    uint32_t _touchIds = 0;
    std::array<std::optional<uint64_t>, kSlotCount> _touches{};
};

} // namespace engine
