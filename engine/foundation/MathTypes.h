#pragma once
// Plain colour, size, rectangle, vector and matrix types, copied by value.
// Threads: plain values; any thread.

namespace engine {

struct Color4B {
    static const Color4B WHITE;

    unsigned char r = 0, g = 0, b = 0, a = 0;

    constexpr Color4B() = default;
    constexpr Color4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
        : r(r), g(g), b(b), a(a) {}
    bool operator==(const Color4B&) const = default;
};

inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};

struct Color4F {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    bool operator==(const Color4F&) const = default;
};

struct Size {
    float width = 0.0f, height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float width, float height) : width(width), height(height) {}
    bool operator==(const Size&) const = default;
};

struct Rect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height)
        : x(x), y(y), width(width), height(height) {}
    constexpr Size size() const { return Size(width, height); }
    bool operator==(const Rect&) const = default;
};

struct Vec2 {
    float x = 0.0f, y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x, float y) : x(x), y(y) {}
    bool operator==(const Vec2&) const = default;
};

// Four floats; as the device's safe-area edges they are top, left, bottom, right.
struct Vector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    bool operator==(const Vector4&) const = default;
};

// 4 x 4 floats, column-major: row r, column c is m[c * 4 + r].
struct Matrix4 {
    static const Matrix4 IDENTITY;

    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr Matrix4() = default;
    // From 16 floats in column-major order.
    explicit Matrix4(const float* values);

    Matrix4& setIdentity();
    // this = this * other
    void multiply(const Matrix4& other);
    bool operator==(const Matrix4&) const = default;
};

// destination = first * second. Any of the three may be the same matrix.
void multiplyMatrix4(const Matrix4& first, const Matrix4& second, Matrix4& destination);

} // namespace engine
