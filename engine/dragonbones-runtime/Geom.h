/*
 * Axis-aligned box as origin plus size; clear sets it to zeros.
 */
#pragma once

namespace dragonBones {

struct Rectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    void clear() { x = y = width = height = 0.0f; }
};

}  // namespace dragonBones
