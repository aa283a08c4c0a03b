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

// Distances inward from each edge (negative: outward).
struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// x' = a x + c y + tx, y' = b x + d y + ty, as the views' transforms are.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    Point center() const { return {x + width * 0.5, y + height * 0.5}; }
    Rect inset(const EdgeInsets& e) const { return {x + e.left, y + e.top, width - e.left - e.right, height - e.top - e.bottom}; }
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static constexpr AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    bool isIdentity() const { return *this == AffineTransform{}; }
    // This transform, then `then`.
    AffineTransform concat(const AffineTransform& then) const {
        return {a * then.a + b * then.c,           a * then.b + b * then.d,
                c * then.a + d * then.c,           c * then.b + d * then.d,
                tx * then.a + ty * then.c + then.tx, tx * then.b + ty * then.d + then.ty};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The inverse; a singular transform (a scale of 0) gives itself, which maps nothing back.
    AffineTransform inverted() const {
        double det = a * d - b * c;
        if (det == 0) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool invertible() const { return a * d - b * c != 0; }
    bool operator==(const AffineTransform&) const = default;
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
