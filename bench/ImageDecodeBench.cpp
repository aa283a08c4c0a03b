// Decode throughput of engine::Image against calling libpng, libjpeg-turbo
// and libwebp directly on the same 2048 × 2048 files, into the same kind of
// malloc'd buffer. The files are encoded once, in memory, by the same libraries.
#include "engine/files/Image.h"

#include "CodecPairs.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Synthesises one RGBA picture, encodes it as PNG, JPEG and WebP, and times two ways of decoding
// each of the resulting files. The picture and the three files are function-local statics, made on
// first use and kept for the rest of the process, so both sides of a pair read identical bytes.
// Each registered function hands decodePair a file, the bare decoder for its format and its side.
// decodePair wraps decodeOurs and that bare decoder in closures, which codecpairs::runPair times
// under a shared pair name.
constexpr int kSize = 2048;
// The largest output of a pair: RGBA pixels.
constexpr size_t kOutputBytes = size_t(kSize) * kSize * 4;

// A picture that compresses like artwork: smooth gradients, soft shapes and a
// little noise, with an alpha channel that varies.
std::vector<unsigned char> makePicture() {
    std::vector<unsigned char> rgba(size_t(kSize) * kSize * 4);
    // A fixed start makes the picture the same in every run. It must not be zero, because the
    // xorshift below would then stay at zero and give no noise.
    uint32_t state = 2463534242u;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            state ^= state << 13, state ^= state >> 17, state ^= state << 5;
            unsigned char* p = &rgba[(size_t(y) * kSize + x) * 4];
            int noise = int(state & 7);
            // The mask wraps the right edge: x = 2047 with noise 7 gives 255 + 7 = 262, stored as
            // 6.
            p[0] = static_cast<unsigned char>((x / 8 + noise) & 0xFF);
            // Adds 64 on alternate 64-pixel tiles, a checkerboard over the vertical gradient. At x
            // = 0, y = 2047 the sum is 255 + 64 = 319, which wraps to 63.
            p[1] = static_cast<unsigned char>((y / 8 + ((x / 64 + y / 64) & 1) * 64) & 0xFF);
            p[2] = static_cast<unsigned char>(((x ^ y) / 16) & 0xFF);
            // Alpha rises along the diagonal from 0 to 4094 / 16 = 255, so the file holds
            // transparent, partly transparent and opaque pixels.
            p[3] = static_cast<unsigned char>(((x + y) / 16) & 0xFF);
        }
    }
    return rgba;
}

const std::vector<unsigned char>& picture() {
    static const std::vector<unsigned char> rgba = makePicture();
    return rgba;
}

// libpng's write callback. The io pointer is the vector that encodePng registers, and chunks
// arrive in file order, so appending them builds the file.
void appendPng(png_structp png, png_bytep bytes, png_size_t count) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

std::vector<unsigned char> encodePng() {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back here. Aborting means
    // no local changed since setjmp is read after the jump.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSize; ++y)
        png_write_row(png, &picture()[size_t(y) * kSize * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> encodeJpeg() {
    std::vector<unsigned char> rgb(size_t(kSize) * kSize * 3);
    // JPEG has no alpha, so each pixel's fourth byte is dropped: pixel 1 moves from byte 4 to byte
    // 3.
    for (size_t i = 0; i < size_t(kSize) * kSize; ++i)
        std::memcpy(&rgb[i * 3], &picture()[i * 4], 3);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and grows its own. The pointer and size are final
    // only after jpeg_finish_compress, and the caller frees the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kSize;
    info.image_height = kSize;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
    // jpeg_set_quality follows.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[size_t(info.next_scanline) * kSize * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<unsigned char> encodeWebp() {
    uint8_t* output = nullptr;
    size_t size = WebPEncodeRGBA(picture().data(), kSize, kSize, kSize * 4, 80, &output);
    std::vector<unsigned char> out(output, output + size);
    WebPFree(output);
    return out;
}

const std::vector<unsigned char>& pngFile() {
    static const std::vector<unsigned char> file = encodePng();
    return file;
}
const std::vector<unsigned char>& jpegFile() {
    static const std::vector<unsigned char> file = encodeJpeg();
    return file;
}
const std::vector<unsigned char>& webpFile() {
    static const std::vector<unsigned char> file = encodeWebp();
    return file;
}

// One decode through engine::Image; false when it fails.
bool decodeOurs(const std::vector<unsigned char>& file) {
    auto* image = new engine::Image;
    const bool ok = image->initWithImageData(file.data(), int64_t(file.size()));
    benchmark::DoNotOptimize(image->getData());
    image->release();
    return ok;
}

// A read cursor over bytes it does not own; offset never exceeds size.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void readPng(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids overflow in offset + count. With size 100 and offset 90,
    // a request for 20 exceeds the 10 left, and png_error jumps out instead of returning.
    if (count > source->size - source->offset)
        png_error(png, "short");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += count;
}

// Requests no transforms, so rows come out as stored: 8,192 bytes each, 16 MiB in all. Any libpng
// error aborts the process, hence the constant true.
bool decodePngBare(const std::vector<unsigned char>& file) {
    PngSource source{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_read_fn(png, &source, readPng);
    png_read_info(png, info);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
    // The row pointers let libpng fill one contiguous block, with no copy afterwards.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    return true;
}

bool decodeJpegBare(const std::vector<unsigned char>& file) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Set after jpeg_read_header, which picks its own default, and before jpeg_start_decompress,
    // which fixes the output layout used for rowBytes.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    size_t rowBytes = size_t(info.output_width) * info.output_components;
    auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    return true;
}

// libwebp's own premultiplied output in one call, the cheapest way to
// premultiplied pixels (it truncates where ours rounds).
bool decodeWebpBare(const std::vector<unsigned char>& file) {
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    // Fills in the width and height from the header, which the buffer size needs before decoding.
    WebPGetFeatures(file.data(), file.size(), &config.input);
    size_t stride = size_t(config.input.width) * 4;
    size_t size = stride * size_t(config.input.height);
    auto* pixels = static_cast<unsigned char*>(std::malloc(size));
    config.output.colorspace = MODE_rgbA;
    // Makes libwebp decode straight into `pixels`. WebPFreeDecBuffer then leaves that memory
    // alone, so it is freed separately below.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = size;
    const bool ok = WebPDecode(file.data(), file.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    return ok;
}

// Both sides of a pair decode the same file in memory, under the same heap,
// in the same turns on the thread's CPU time (codecpairs::runPair): the
// benchmark that runs first (/ours) times both, the other reports the
// baseline's times it kept. Each side decodes once untimed first in each
// repetition, which faults its output and working memory in.
constexpr int kWarmUpTurns = 1;
// Iterations of a repetition; each is codecpairs::kPairTurns turns of both sides.
constexpr int kIterations = 1;

void decodePair(benchmark::State& state, const char* pair, const std::vector<unsigned char>& file,
                bool (*bare)(const std::vector<unsigned char>&), pairturns::Side side) {
    codecpairs::prepareHeap(kOutputBytes);
    bool failed = false;
    // The closures accumulate with |=, which does not short-circuit: every turn still decodes, and
    // one failure in any turn marks the run.
    codecpairs::runPair(
        state, pair, side, kWarmUpTurns, [&] { failed |= !decodeOurs(file); }, [&] { failed |= !bare(file); });
    if (failed)
        state.SkipWithError("decode failed");
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
}

using pairturns::Side;
void decode_png_ours(benchmark::State& state) { decodePair(state, "decode_png", pngFile(), decodePngBare, Side::Ours); }
void decode_png_baseline(benchmark::State& state) {
    decodePair(state, "decode_png", pngFile(), decodePngBare, Side::Baseline);
}
void decode_jpeg_ours(benchmark::State& state) {
    decodePair(state, "decode_jpeg", jpegFile(), decodeJpegBare, Side::Ours);
}
void decode_jpeg_baseline(benchmark::State& state) {
    decodePair(state, "decode_jpeg", jpegFile(), decodeJpegBare, Side::Baseline);
}
void decode_webp_ours(benchmark::State& state) {
    decodePair(state, "decode_webp", webpFile(), decodeWebpBare, Side::Ours);
}
void decode_webp_baseline(benchmark::State& state) {
    decodePair(state, "decode_webp", webpFile(), decodeWebpBare, Side::Baseline);
}

} // namespace

#define DECODE_PAIR_SIDE(function, name)                                                                               \
    BENCHMARK(function)->Name(name)->Unit(benchmark::kMillisecond)->Apply(pairturns::pairedSide<kIterations>)

// Google Benchmark runs benchmarks in registration order, so each /ours line must stay ahead of
// its /baseline.
DECODE_PAIR_SIDE(decode_png_ours, "decode_png/ours");
DECODE_PAIR_SIDE(decode_png_baseline, "decode_png/baseline");
DECODE_PAIR_SIDE(decode_jpeg_ours, "decode_jpeg/ours");
DECODE_PAIR_SIDE(decode_jpeg_baseline, "decode_jpeg/baseline");
DECODE_PAIR_SIDE(decode_webp_ours, "decode_webp/ours");
DECODE_PAIR_SIDE(decode_webp_baseline, "decode_webp/baseline");
