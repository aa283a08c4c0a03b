// Inflate throughput: engine::inflateToBuffer against a direct zlib inflate
// loop into a buffer allocated once, on the same 4 MiB of gzip data.
#include "engine/foundation/Inflate.h"

#include "CodecPairs.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Builds a repeatable text, gzips it and times two ways of unpacking it. Both timed functions
// fetch the compressed bytes through compressedData before their loops start, so generating and
// compressing stay out of the measurement. Each checks that exactly kPlainSize bytes came out and
// reports throughput in unpacked bytes. One side receives a buffer from each call and frees it
// inside the timed loop, while the other reuses a single vector.
constexpr size_t kPlainSize = size_t(4) << 20;

// Text-like data (words from a small vocabulary in pseudo-random order)
// compresses about as well as scripts and manifests do.
std::vector<unsigned char> makePlainData() {
    static const char* const kWords[] = {"sprite", "node", "texture", "anchor", "position", "scale",
                                         "rotation", "opacity", "schedule", "update", "0.5", "128",
                                         "{", "}", "[", "]", "\"name\":", "\"id\":", "true", "null"};
    std::vector<unsigned char> data;
    data.reserve(kPlainSize);
    // The fixed seed yields the same text in every run, which keeps results comparable.
    uint32_t state = 12345;
    while (data.size() < kPlainSize) {
        state = state * 1664525u + 1013904223u;
        // The word is picked from the upper bits because the low bits of a generator modulo 2^32
        // repeat after short periods. The size test cuts the last word short, so the text ends at
        // exactly kPlainSize bytes.
        for (const char* c = kWords[(state >> 16) % std::size(kWords)]; *c && data.size() < kPlainSize; ++c)
            data.push_back(static_cast<unsigned char>(*c));
        if (data.size() < kPlainSize) data.push_back((state >> 8) % 7 == 0 ? '\n' : ' ');
    }
    return data;
}

std::vector<unsigned char> gzipOf(const std::vector<unsigned char>& plain) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized after deflateInit2 because the bound depends on its settings; with this much room one
    // Z_FINISH call can write the whole stream.
    std::vector<unsigned char> out(deflateBound(&stream, plain.size()));
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = uInt(plain.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

const std::vector<unsigned char>& compressedData() {
    static const std::vector<unsigned char> data = gzipOf(makePlainData());
    return data;
}

void inflateOurs(benchmark::State& state) {
    const auto& in = compressedData();
    codecpairs::prepareHeap(kPlainSize);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const size_t length = engine::inflateToBuffer(in.data(), in.size(), &out);
        if (length != kPlainSize) state.SkipWithError("inflateToBuffer failed");
        benchmark::DoNotOptimize(out);
        free(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlainSize));
}

void inflateBaseline(benchmark::State& state) {
    const auto& in = compressedData();
    codecpairs::prepareHeap(kPlainSize);
    std::vector<unsigned char> out(kPlainSize);
    for (auto _ : state) {
        z_stream stream{};
        // 15 allows a 32 KiB window, and adding 32 makes zlib detect a gzip or zlib header.
        inflateInit2(&stream, 15 + 32);
        stream.next_in = const_cast<Bytef*>(in.data());
        stream.avail_in = uInt(in.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        int status;
        // Any status but Z_OK ends the loop, so damaged input or a full buffer cannot make it
        // spin.
        do {
            status = inflate(&stream, Z_NO_FLUSH);
        } while (status == Z_OK);
        if (status != Z_STREAM_END || stream.total_out != kPlainSize) state.SkipWithError("inflate failed");
        inflateEnd(&stream);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlainSize));
}

} // namespace

CODEC_PAIR(inflateOurs, "inflate/ours");
CODEC_PAIR(inflateBaseline, "inflate/baseline");
