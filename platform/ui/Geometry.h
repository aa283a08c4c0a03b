#pragma once
// Points, sizes, rectangles and colours of the view layer, in points (doubles,
// as the views' geometry is fractional: 667 x 0.85 = 566.95). Plain values; any thread.

#include <limits>

namespace platform::ui {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {x + width * 0.5, y + height * 0.5}; }
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

// The "no limit" length of a measuring constraint (the largest float).
inline constexpr double kUnbounded = 3.4028234663852886e38;

// Straight (not premultiplied) components in 0..1.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;

    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static constexpr Color white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static constexpr Color gray() { return {0.5, 0.5, 0.5, 1}; }
    bool operator==(const Color&) const = default;
};

} // namespace platform::ui
