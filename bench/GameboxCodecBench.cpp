// The game-box body codec on a 64 KiB JSON dictionary: encoding against
// zlib deflating the finished "x…y" text with the same parameters, and
// decoding against inflating the same reply body alone; and both over
// sizes from 1 KiB to 1 MiB, which should grow linearly.
#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include "CodecPairs.h"
#include "GameboxWire.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using platform::Value;
using sdk::gamebox::DecodeGzipBase64;
using bench::encodedReply;
using bench::gzipText;
using bench::inflateAll;

namespace {

// Measures encoding and decoding on generated dictionaries. The benchmarks take their input from
// fixture, which builds a dictionary of roughly the requested JSON size once, derives the request
// text and the reply body from it, and keeps all three. The pair benchmarks share one size, so
// both sides work on the same content, while the scaling ones take their size from the benchmark
// argument.
Value dictionaryOf(size_t jsonBytes) {
    Value dic = Value::dictionary();
    // Starts at 2 for the enclosing braces.
    size_t size = 2;
    for (int i = 0; size < jsonBytes; ++i) {
        std::string key = "k" + std::to_string(i);
        std::string value = "值" + std::to_string(i * 7919) + "-name-" + std::to_string(i % 97);
        // The 6 covers four quotes, a colon and a comma. Entry 0 has a 2-byte key and an 11-byte
        // value (the Chinese character is 3 bytes in UTF-8), taking size from 2 to 21. The test
        // comes before each entry, so the total passes the request by less than one entry.
        size += key.size() + value.size() + 6;
        dic.set(key, Value(value));
    }
    return dic;
}

struct Fixture {
    Value value;
    std::string numbersText; // the "x…y" text of the request
    std::string reply;       // a reply body of the same value
};

const Fixture& fixture(size_t bytes) {
    static std::map<size_t, Fixture> made;
    // References to map elements survive later insertions, so a benchmark can hold its fixture
    // while other sizes are added.
    auto found = made.find(bytes);
    if (found != made.end()) return found->second;
    Fixture f;
    f.value = dictionaryOf(bytes);
    // Inflating our own encoder's output gives the baseline exactly the text that the encoder
    // deflated.
    f.numbersText = inflateAll(*DecodeGzipBase64::codingJSON(f.value));
    f.reply = encodedReply(f.value);
    return made.emplace(bytes, std::move(f)).first->second;
}

constexpr size_t kPairBytes = 64 * 1024;

void encodeOurs(benchmark::State& state) {
    const Fixture& f = fixture(kPairBytes);
    // Both sides of a pair pass the same size here, before timing starts.
    codecpairs::prepareHeap(f.numbersText.size());
    for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::codingJSON(f.value));
}

void encodeBaseline(benchmark::State& state) {
    const Fixture& f = fixture(kPairBytes);
    codecpairs::prepareHeap(f.numbersText.size());
    // Starts from finished text, so turning the value into text is paid by encodeOurs only.
    for (auto _ : state) benchmark::DoNotOptimize(gzipText(f.numbersText));
}

void decodeOurs(benchmark::State& state) {
    const Fixture& f = fixture(kPairBytes);
    codecpairs::prepareHeap(f.numbersText.size());
    for (auto _ : state) {
        auto value = DecodeGzipBase64::decodingJSON(f.reply);
        if (!value) state.SkipWithError("the reply did not decode");
        benchmark::DoNotOptimize(value);
    }
}

void decodeBaseline(benchmark::State& state) {
    const Fixture& f = fixture(kPairBytes);
    codecpairs::prepareHeap(f.numbersText.size());
    // Ends at the inflated text; no value is built from it.
    for (auto _ : state) benchmark::DoNotOptimize(inflateAll(f.reply));
}

void encodeScaling(benchmark::State& state) {
    const Fixture& f = fixture(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::codingJSON(f.value));
    // The requested size serves as N, close to the real one because dictionaryOf overshoots by
    // less than an entry.
    state.SetComplexityN(state.range(0));
}

void decodeScaling(benchmark::State& state) {
    const Fixture& f = fixture(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::decodingJSON(f.reply));
    state.SetComplexityN(state.range(0));
}

} // namespace

CODEC_PAIR(encodeOurs, "gamebox_codec_encode/ours");
CODEC_PAIR(encodeBaseline, "gamebox_codec_encode/baseline");
CODEC_PAIR(decodeOurs, "gamebox_codec_decode/ours");
CODEC_PAIR(decodeBaseline, "gamebox_codec_decode/baseline");
// Six sizes, 1024 to 1048576 in steps of 4; the 65536 one reuses the pairs' fixture. The oN fit
// adds a linear coefficient and its RMS error to the report.
BENCHMARK(encodeScaling)->Name("gamebox_codec_encode_size")->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeScaling)->Name("gamebox_codec_decode_size")->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
