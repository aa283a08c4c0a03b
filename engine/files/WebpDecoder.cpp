// WebP through libwebp's advanced decoding API, into our own buffer.
#include "engine/files/ImageDecoders.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstdlib>

#include <emmintrin.h>

#include "engine/foundation/Log.h"

namespace engine::imagecodec {

namespace {

// round(c × a / 255) for each colour byte, as (t + (t >> 8)) >> 8 with
// t = c × a + 128; the alpha byte is multiplied by 255, which keeps it.
// Four pixels at a time in 16-bit lanes.
void premultiplyAlpha(unsigned char* pixels, size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    auto twoPixels = [&](__m128i wide) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xFF), 0xFF);
        __m128i factor = _mm_or_si128(_mm_and_si128(alpha, colourLanes), alphaLanes);
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(wide, factor), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i * 4));
        __m128i low = twoPixels(_mm_unpacklo_epi8(four, zero));
        __m128i high = twoPixels(_mm_unpackhi_epi8(four, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i * 4), _mm_packus_epi16(low, high));
    }
    for (unsigned char* p = pixels + i * 4; i < count; ++i, p += 4) {
        for (int c = 0; c < 3; ++c) {
            unsigned t = p[c] * unsigned(p[3]) + 128;
            p[c] = static_cast<unsigned char>((t + (t >> 8)) >> 8);
        }
    }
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

    // Straight RGBA, premultiplied below with exact rounding: libwebp's own
    // premultiplied mode approximates the division and is off by one at times.
    config.output.colorspace = alpha || opaqueRgba ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.get();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = byteCount;
    VP8StatusCode status;
    if (!alpha) {
        status = WebPDecode(data, length, &config);
    } else {
        // Fed in slices, so that each band of rows is premultiplied while it
        // is still in cache.
        WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
        FAIL_IF(!decoder, false, "WebP decoder could not start");
        constexpr size_t kSlice = 32768;
        int premultipliedRows = 0;
        status = VP8_STATUS_SUSPENDED;
        // WebPIUpdate reads the caller's bytes in place (WebPIAppend would
        // copy them into a buffer of its own).
        for (size_t offset = 0; offset < length && status == VP8_STATUS_SUSPENDED; offset += kSlice) {
            status = WebPIUpdate(decoder, data, std::min(offset + kSlice, length));
            int decodedRows = 0;
            if (WebPIDecGetRGB(decoder, &decodedRows, nullptr, nullptr, nullptr) && decodedRows > premultipliedRows) {
                premultiplyAlpha(pixels.get() + stride * size_t(premultipliedRows),
                                 size_t(width) * size_t(decodedRows - premultipliedRows));
                premultipliedRows = decodedRows;
            }
        }
        WebPIDelete(decoder);
        if (status == VP8_STATUS_OK && premultipliedRows != height)
            status = VP8_STATUS_NOT_ENOUGH_DATA;
    }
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
