// dragonbones_parse/ours: MB per second of the shared bench skeleton (about
// 1 MB of skeleton JSON, tools/skeletal/bench_dragonbones.py) parsed into
// checked runtime data and returned to the pool, against
// dragonbones_parse/baseline: rapidjson parsing the same text into a
// document only, in the same run. Target ratio >= 0.3. Both sides are timed
// in the same turns on an undisturbed CPU (PairTurns.h).
// dragonbones_parse_binary: the same skeleton in the binary container
// (tests/dragonbones/dbbin_encode.py), MB per second; a figure, no target.

#include "engine/dragonbones-runtime/DataParser.h"

#include "PairTurns.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool run(const char* const* argv) {
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return false;
    }
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The skeleton in both forms, written once per run into a folder of its own.
struct BenchData {
    std::string json;
    std::string binary;

    BenchData() {
        const std::string dir = "/tmp/dragonbones-bench-" + std::to_string(getpid());
        const std::string tools = std::string(ENGINE_SOURCE_DIR) + "/tools/skeletal/";
        const std::string writer = tools + "make_bench_data.py";
        const std::string encoder = std::string(ENGINE_SOURCE_DIR) + "/tests/dragonbones/dbbin_encode.py";
        const std::string jsonPath = dir + "/dragonbones_ske.json";
        const std::string binaryPath = dir + "/dragonbones_ske.dbbin";
        const char* write[] = {"python3", writer.c_str(), dir.c_str(), nullptr};
        const char* encode[] = {"python3", encoder.c_str(), jsonPath.c_str(), binaryPath.c_str(), nullptr};
        if (run(write) && run(encode)) {
            json = readAll(jsonPath);
            binary = readAll(binaryPath);
        }
        const char* remove[] = {"rm", "-rf", dir.c_str(), nullptr};
        run(remove);
    }
};

const BenchData& benchData() {
    static const BenchData data;
    return data;
}

void parseInto(benchmark::State& state, const std::string& bytes) {
    if (bytes.empty()) {
        state.SkipWithError("bench data not written");
        return;
    }
    for (auto _ : state) {
        dragonBones::DragonBonesData* data = dragonBones::parseSkeleton(bytes.data(), bytes.size());
        if (!data) {
            state.SkipWithError("the bench skeleton was refused");
            return;
        }
        data->returnToPoolUnchecked();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

void reportParseRates(benchmark::State& state, const std::string& bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["file_bytes"] = double(bytes.size());
}

// Both sides of dragonbones_parse in the same turns on an undisturbed CPU
// (pairturns::runPair): one after the other, each benchmark met its own
// spells of the machine, and in two full runs the baseline alone went from
// 3.1 to 2.1 ms while ours went from 6.3 to 5.1 ms.
void runParsePair(benchmark::State& state, pairturns::Side side) {
    const std::string& text = benchData().json;
    if (pairturns::replayKept(state, "dragonbones_parse", side)) {
        reportParseRates(state, text);
        return;
    }
    if (text.empty()) {
        state.SkipWithError("bench data not written");
        return;
    }
    // The document's memory is one block, sized by an untimed parse and
    // written once before timing, which every turn reuses (the pool
    // cleared, the parse stack kept): the figure then does not depend on
    // whether the allocator happens to hand back pages the earlier
    // benchmarks of the process left mapped or ones the kernel must fault in.
    size_t poolBytes = 0;
    {
        rapidjson::Document probe;
        probe.Parse(text.data(), text.size());
        poolBytes = probe.GetAllocator().Capacity();
    }
    std::vector<uint64_t> block((poolBytes + poolBytes / 4 + 65536) / sizeof(uint64_t), 1);
    rapidjson::MemoryPoolAllocator<> pool(block.data(), block.size() * sizeof(uint64_t));
    rapidjson::Document doc(&pool);
    const char* failure = nullptr;
    auto ours = [&] {
        dragonBones::DragonBonesData* data = dragonBones::parseSkeleton(text.data(), text.size());
        if (!data) {
            failure = "the bench skeleton was refused";
            return;
        }
        data->returnToPoolUnchecked();
    };
    auto baseline = [&] {
        pool.Clear();
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) failure = "rapidjson refused the bench skeleton";
        benchmark::DoNotOptimize(doc.MemberCount());
    };
    pairturns::runPair(state, "dragonbones_parse", side, ours, baseline, pairturns::Core::Quiet);
    if (failure) {
        state.SkipWithError(failure);
        return;
    }
    reportParseRates(state, text);
}

// Iterations of a repetition: 5 turns of both sides each (about 40 ms).
constexpr int kParseIterations = 3;

void BM_DragonBonesParseOurs(benchmark::State& state) { runParsePair(state, pairturns::Side::Ours); }
BENCHMARK(BM_DragonBonesParseOurs)
    ->Name("dragonbones_parse/ours")
    ->Apply(pairturns::pairedSide<kParseIterations>)
    ->Unit(benchmark::kMillisecond);

void BM_DragonBonesParseBaseline(benchmark::State& state) { runParsePair(state, pairturns::Side::Baseline); }
BENCHMARK(BM_DragonBonesParseBaseline)
    ->Name("dragonbones_parse/baseline")
    ->Apply(pairturns::pairedSide<kParseIterations>)
    ->Unit(benchmark::kMillisecond);

void BM_DragonBonesParseBinary(benchmark::State& state) {
    parseInto(state, benchData().binary);
}
BENCHMARK(BM_DragonBonesParseBinary)->Name("dragonbones_parse_binary")->Unit(benchmark::kMillisecond);

}  // namespace
