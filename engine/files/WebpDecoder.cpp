// WebP through libwebp's advanced decoding API, into our own buffer.
#include "engine/files/ImageDecoders.h"

#include <webp/decode.h>

#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "engine/foundation/Log.h"

namespace engine::imagecodec {

namespace {

// round(c × a / 255) for each colour byte, as ((c × a + 128) × 257) >> 16
// (equal to it for all 65,536 colour and alpha pairs); the alpha byte is
// multiplied by 255, which gives it back unchanged. Straight RGBA and one
// pass: libwebp's own premultiplied mode truncates and is off by one for
// almost half the pairs.
void premultiplyTail(unsigned char* p, size_t count) {
    for (; count > 0; --count, p += 4) {
        for (int c = 0; c < 3; ++c) {
            unsigned t = p[c] * unsigned(p[3]) + 128;
            p[c] = static_cast<unsigned char>((t * 257) >> 16);
        }
    }
}

// Four pixels a step in 16-bit lanes.
void premultiplySse2(unsigned char* pixels, size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i by257 = _mm_set1_epi16(257);
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    auto twoPixels = [&](__m128i wide) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xFF), 0xFF);
        __m128i factor = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLanes);
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(wide, factor), half), by257);
    };
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i * 4));
        __m128i low = twoPixels(_mm_unpacklo_epi8(four, zero));
        __m128i high = twoPixels(_mm_unpackhi_epi8(four, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i * 4), _mm_packus_epi16(low, high));
    }
    premultiplyTail(pixels + i * 4, count - i);
}

// The same, eight pixels a step. A macro rather than a lambda: a lambda
// does not take the function's target.
__attribute__((target("avx2"))) void premultiplyAvx2(unsigned char* pixels, size_t count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i by257 = _mm256_set1_epi16(257);
    const __m256i colourLanes = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    const __m256i alphaLanes = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
#define ENGINE_TWO_PIXELS_AVX2(wide)                                                                                   \
    _mm256_mulhi_epu16(                                                                                                \
        _mm256_add_epi16(                                                                                              \
            _mm256_mullo_epi16(wide, _mm256_or_si256(_mm256_and_si256(_mm256_shufflehi_epi16(                          \
                                                                          _mm256_shufflelo_epi16(wide, 0xFF), 0xFF),   \
                                                                      colourLanes),                                    \
                                                     alphaLanes)),                                                     \
            half),                                                                                                     \
        by257)
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i * 4));
        __m256i low = _mm256_unpacklo_epi8(eight, zero);
        __m256i high = _mm256_unpackhi_epi8(eight, zero);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i * 4),
                            _mm256_packus_epi16(ENGINE_TWO_PIXELS_AVX2(low), ENGINE_TWO_PIXELS_AVX2(high)));
    }
#undef ENGINE_TWO_PIXELS_AVX2
    premultiplyTail(pixels + i * 4, count - i);
}

// ENGINE_IMAGE_NO_AVX2=1 takes the SSE2 pass on any processor (a test runs
// it so, since the machines we test on have AVX2).
void premultiplyAlpha(unsigned char* pixels, size_t count) {
    static const bool avx2 = [] {
        const char* off = std::getenv("ENGINE_IMAGE_NO_AVX2");
        return __builtin_cpu_supports("avx2") && !(off && std::strcmp(off, "1") == 0);
    }();
    if (avx2)
        premultiplyAvx2(pixels, count);
    else
        premultiplySse2(pixels, count);
}

} // namespace

bool webpSize(const unsigned char* data, size_t length, int* width, int* height) {
    return WebPGetInfo(data, length, width, height) != 0;
}

bool decodeWebp(const unsigned char* data, size_t length, const DecodeOptions& options, DecodedImage* out) {
    const Image::Limits& limits = options.limits;
    WebPDecoderConfig config;
    FAIL_IF(!WebPInitDecoderConfig(&config), false, "WebP decoder version mismatch");
    FAIL_IF(WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK, false, "WebP header unreadable");
    int width = config.input.width;
    int height = config.input.height;
    FAIL_IF(!limits.accepts(uint64_t(width), uint64_t(height)), false, "WebP of %dx%d is beyond the size limit",
            width, height);

    bool alpha = config.input.has_alpha != 0;
    bool opaqueRgba = !alpha && options.rgbAsRgba;
    int bytesPerPixel = alpha || opaqueRgba ? 4 : 3;
    size_t stride = size_t(bytesPerPixel) * size_t(width);
    size_t byteCount = stride * size_t(height);
    Image::PixelBuffer pixels(static_cast<unsigned char*>(std::malloc(byteCount)));
    FAIL_IF(!pixels, false, "out of memory for a %dx%d WebP", width, height);

    config.output.colorspace = alpha || opaqueRgba ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.get();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = byteCount;
    // One call, then one pass over the whole picture: fed in slices, each
    // band premultiplied while still in cache, the decode cost more than the
    // cache saved.
    const VP8StatusCode status = WebPDecode(data, length, &config);
    if (status == VP8_STATUS_OK && alpha)
        premultiplyAlpha(pixels.get(), size_t(width) * size_t(height));
    WebPFreeDecBuffer(&config.output);
    FAIL_IF(status != VP8_STATUS_OK, false, "WebP decode failed: status %d", int(status));
    out->pixels = std::move(pixels);
    out->length = byteCount;
    out->width = width;
    out->height = height;
    out->format = alpha || opaqueRgba ? Image::PixelFormat::RGBA8888 : Image::PixelFormat::RGB888;
    out->premultiplied = alpha;
    return true;
}

} // namespace engine::imagecodec
