#include "engine/foundation/MathTypes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>

using engine::Matrix4;

namespace {

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix4 randomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> dist(-10.0f, 10.0f);
    Matrix4 m;
    for (float& v : m.m) v = dist(rng);
    return m;
}

// Element (r, c) = sum over k of first(r, k) * second(k, c), column-major.
Matrix4 naiveProduct(const Matrix4& first, const Matrix4& second) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += first.m[k * 4 + r] * second.m[c * 4 + k];
            out.m[c * 4 + r] = sum;
        }
    return out;
}

// Distance in representable floats; a fused multiply-add may differ by one.
int64_t ulps(float a, float b) {
    auto ordered = [](float f) {
        int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

void expectWithinOneUlp(const Matrix4& actual, const Matrix4& expected) {
    for (int i = 0; i < 16; ++i)
        EXPECT_LE(ulps(actual.m[i], expected.m[i]), 1) << "element " << i << ": " << actual.m[i]
                                                        << " vs " << expected.m[i];
}

TEST(MathTypes, DefaultsAreZeroAndIdentity) {
    EXPECT_EQ(engine::Color4F(), engine::Color4F(0, 0, 0, 0));
    EXPECT_EQ(engine::Color4B(), engine::Color4B(0, 0, 0, 0));
    EXPECT_EQ(engine::Size(), engine::Size(0, 0));
    EXPECT_EQ(engine::Rect(), engine::Rect(0, 0, 0, 0));
    EXPECT_EQ(engine::Vector4(), engine::Vector4(0, 0, 0, 0));
    EXPECT_EQ(Matrix4(), Matrix4::IDENTITY);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Matrix4().m[i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(MathTypes, IdentityOnEitherSideLeavesAMatrix) {
    std::mt19937 rng(7);
    const Matrix4 m = randomMatrix(rng);
    Matrix4 product;
    engine::multiplyMatrix4(Matrix4::IDENTITY, m, product);
    EXPECT_EQ(product, m);
    engine::multiplyMatrix4(m, Matrix4::IDENTITY, product);
    EXPECT_EQ(product, m);

    Matrix4 changed = m;
    EXPECT_EQ(&changed.setIdentity(), &changed);
    EXPECT_EQ(changed, Matrix4::IDENTITY);
}

TEST(MathTypes, TranslationsCompose) {
    Matrix4 m = translation(1, 2, 3);
    m.multiply(translation(4, 5, 6));
    EXPECT_EQ(m, translation(5, 7, 9));
}

TEST(MathTypes, ProductIsRowsOfTheFirstTimesColumnsOfTheSecond) {
    Matrix4 scale;
    scale.m[0] = 2;
    // scale * translate scales the translation; translate * scale does not.
    Matrix4 product;
    engine::multiplyMatrix4(scale, translation(3, 0, 0), product);
    EXPECT_EQ(product.m[12], 6.0f);
    engine::multiplyMatrix4(translation(3, 0, 0), scale, product);
    EXPECT_EQ(product.m[12], 3.0f);
}

TEST(MathTypes, InPlaceProductsMatchANaiveLoop) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 1000; ++round) {
        const Matrix4 a = randomMatrix(rng);
        const Matrix4 b = randomMatrix(rng);

        Matrix4 inPlace = a;
        inPlace.multiply(b);
        expectWithinOneUlp(inPlace, naiveProduct(a, b));

        Matrix4 second = b;
        engine::multiplyMatrix4(a, second, second);
        expectWithinOneUlp(second, naiveProduct(a, b));

        Matrix4 squared = a;
        engine::multiplyMatrix4(squared, squared, squared);
        expectWithinOneUlp(squared, naiveProduct(a, a));
        if (HasFailure()) break;
    }
}

TEST(MathTypes, WhiteAndTheSizeOfARect) {
    EXPECT_EQ(engine::Color4B::WHITE, engine::Color4B(255, 255, 255, 255));
    EXPECT_EQ(engine::Color4B(), engine::Color4B(0, 0, 0, 0));
    EXPECT_EQ(engine::Rect(1, 2, 3, 4).size(), engine::Size(3, 4));
    EXPECT_EQ(engine::Vec2(), engine::Vec2(0, 0));
}

} // namespace
