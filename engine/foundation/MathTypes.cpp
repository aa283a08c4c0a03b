#include "engine/foundation/MathTypes.h"

#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace engine {

constinit const Matrix4 Matrix4::IDENTITY;

Matrix4::Matrix4(const float* values) { std::memcpy(m, values, sizeof m); }

Matrix4& Matrix4::setIdentity() {
    *this = IDENTITY;
    return *this;
}

void Matrix4::multiply(const Matrix4& other) { multiplyMatrix4(*this, other, *this); }

// Column c of the product is first's columns weighted by second's column c,
// summed in k order. Both operands are read in full before anything is
// written, so the destination may alias either. Multiply then add (no fused
// multiply-add, which the x86-64 baseline lacks).
void multiplyMatrix4(const Matrix4& first, const Matrix4& second, Matrix4& destination) {
#if defined(__SSE__)
    const float* a = first.m;
    const float* b = second.m;
    const __m128 a0 = _mm_loadu_ps(a + 0), a1 = _mm_loadu_ps(a + 4);
    const __m128 a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
    const __m128 b0 = _mm_loadu_ps(b + 0), b1 = _mm_loadu_ps(b + 4);
    const __m128 b2 = _mm_loadu_ps(b + 8), b3 = _mm_loadu_ps(b + 12);
    auto column = [&](__m128 bc) {
        __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(0, 0, 0, 0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(1, 1, 1, 1))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(2, 2, 2, 2))));
        return _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(3, 3, 3, 3))));
    };
    const __m128 d0 = column(b0), d1 = column(b1), d2 = column(b2), d3 = column(b3);
    float* d = destination.m;
    _mm_storeu_ps(d + 0, d0);
    _mm_storeu_ps(d + 4, d1);
    _mm_storeu_ps(d + 8, d2);
    _mm_storeu_ps(d + 12, d3);
#else
    float result[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = first.m[r] * second.m[c * 4];
            for (int k = 1; k < 4; ++k) sum += first.m[k * 4 + r] * second.m[c * 4 + k];
            result[c * 4 + r] = sum;
        }
    }
    std::memcpy(destination.m, result, sizeof result);
#endif
}

} // namespace engine
