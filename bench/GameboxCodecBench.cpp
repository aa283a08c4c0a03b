// The game-box body codec on a 64 KiB JSON dictionary: encoding against
// zlib deflating the finished "x…y" text with the same parameters, and
// decoding against inflating the same reply body alone; and both over
// sizes from 1 KiB to 1 MiB, which should grow linearly.
#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include "CodecPairs.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <string>

using platform::Value;
using sdk::gamebox::DecodeGzipBase64;

namespace {

Value dictionaryOf(size_t jsonBytes) {
    Value dic = Value::dictionary();
    size_t size = 2;
    for (int i = 0; size < jsonBytes; ++i) {
        std::string key = "k" + std::to_string(i);
        std::string value = "值" + std::to_string(i * 7919) + "-name-" + std::to_string(i % 97);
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

std::string inflateAll(const std::string& body) {
    std::string out(body.size() * 16 + 1024, '\0');
    z_stream z{};
    inflateInit2(&z, 47);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
        z.avail_out = uInt(out.size() - z.total_out);
        int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

std::string deflateText(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A reply body: the request's numbers without the line breaks' two units,
// made by shifting one unbroken Base64 line with the key table.
std::string replyOf(const Value& value) {
    std::string base64 = DecodeGzipBase64::base64Lines(value.toJson());
    std::string line;
    for (char c : base64)
        if (c != '\r' && c != '\n') line.push_back(c);
    auto table = DecodeGzipBase64::getArray();
    std::string text = "x";
    for (size_t i = 0; i < line.size(); ++i) {
        if (i) text += '_';
        text += std::to_string(unsigned(static_cast<unsigned char>(line[i])) +
                               unsigned(static_cast<unsigned char>(table[i % 64][0])));
    }
    return deflateText(text + "y");
}

const Fixture& fixture(size_t bytes) {
    static std::map<size_t, Fixture> made;
    auto found = made.find(bytes);
    if (found != made.end()) return found->second;
    Fixture f;
    f.value = dictionaryOf(bytes);
    f.numbersText = inflateAll(*DecodeGzipBase64::codingJSON(f.value));
    f.reply = replyOf(f.value);
    return made.emplace(bytes, std::move(f)).first->second;
}

constexpr size_t kPairBytes = 64 * 1024;

void encodeOurs(benchmark::State& state) {
    const Fixture& f = fixture(kPairBytes);
    codecpairs::prepareHeap(f.numbersText.size());
    for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::codingJSON(f.value));
}

void encodeBaseline(benchmark::State& state) {
    const Fixture& f = fixture(kPairBytes);
    codecpairs::prepareHeap(f.numbersText.size());
    for (auto _ : state) benchmark::DoNotOptimize(deflateText(f.numbersText));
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
    for (auto _ : state) benchmark::DoNotOptimize(inflateAll(f.reply));
}

void encodeScaling(benchmark::State& state) {
    const Fixture& f = fixture(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(DecodeGzipBase64::codingJSON(f.value));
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
BENCHMARK(encodeScaling)->Name("gamebox_codec_encode_size")->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeScaling)->Name("gamebox_codec_decode_size")->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
