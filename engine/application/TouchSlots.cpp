/*
 * Gives each system touch a small slot number and turns lists of touches into events for dispatch.
 * A bit mask finds the free slots, and a parallel array remembers which touch id holds each one.
 * Moves, ends and cancels share one lookup by id, and only the last two free the slot.
 */
#include "engine/application/TouchSlots.h"

namespace engine {

std::optional<TouchEvent> TouchSlots::began(const std::vector<Touch>& touches) {
    TouchEvent event;
    event.type = TouchEvent::Type::BEGAN;
    for (const Touch& touch : touches) {
        // Finds the lowest clear bit: with slots 0, 1 and 3 taken (mask 1011 in binary) the touch
        // gets slot 2.
        int slot = 0;
        while (slot < kSlotCount && (_touchIds & (1u << slot))) ++slot;
        if (slot == kSlotCount) return std::nullopt;
        _touchIds |= 1u << slot;
        _touches[slot] = touch.id;
        event.touches.push_back({touch.x, touch.y, slot});
    }
    if (event.touches.empty()) return std::nullopt;
    return event;
}

std::optional<TouchEvent> TouchSlots::collect(const std::vector<Touch>& touches, TouchEvent::Type type,
                                              bool release) {
    TouchEvent event;
    event.type = type;
    for (const Touch& touch : touches) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // A free slot holds an empty optional, which equals no id, not even 0.
            if (_touches[slot] != touch.id) continue;
            event.touches.push_back({touch.x, touch.y, slot});
            if (release) {
                // Mask bit and id are cleared together, as began reads only the mask and this
                // search only the ids.
                _touchIds &= ~(1u << slot);
                _touches[slot].reset();
            }
        }
    }
    if (event.touches.empty()) return std::nullopt;
    return event;
}

std::optional<TouchEvent> TouchSlots::moved(const std::vector<Touch>& touches) {
    return collect(touches, TouchEvent::Type::MOVED, false);
}

std::optional<TouchEvent> TouchSlots::ended(const std::vector<Touch>& touches) {
    return collect(touches, TouchEvent::Type::ENDED, true);
}

std::optional<TouchEvent> TouchSlots::cancelled(const std::vector<Touch>& touches) {
    return collect(touches, TouchEvent::Type::CANCELLED, true);
}

} // namespace engine
