// dragonbones_parse/ours: MB per second of the shared bench skeleton (about
// 1 MB of skeleton JSON, tools/skeletal/bench_dragonbones.py) parsed into
// checked runtime data and returned to the pool, against
// dragonbones_parse/baseline: rapidjson parsing the same text into a
// document only, in the same run. Target ratio >= 0.3.
// dragonbones_parse_binary: the same skeleton in the binary container
// (tools/skeletal/dbdt_encode.py), MB per second; a figure, no target.

#include "engine/dragonbones-runtime/DataParser.h"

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
        const std::string encoder = tools + "dbdt_encode.py";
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

void BM_DragonBonesParseOurs(benchmark::State& state) {
    parseInto(state, benchData().json);
}
BENCHMARK(BM_DragonBonesParseOurs)->Name("dragonbones_parse/ours")->Unit(benchmark::kMillisecond);

void BM_DragonBonesParseBaseline(benchmark::State& state) {
    const std::string& text = benchData().json;
    if (text.empty()) {
        state.SkipWithError("bench data not written");
        return;
    }
    // The document's memory is one block, sized by an untimed parse and
    // written once before timing, which every repetition reuses (the pool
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
    doc.Parse(text.data(), text.size());
    for (auto _ : state) {
        pool.Clear();
        doc.Parse(text.data(), text.size());
        if (doc.HasParseError()) {
            state.SkipWithError("rapidjson refused the bench skeleton");
            return;
        }
        benchmark::DoNotOptimize(doc.MemberCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["file_bytes"] = double(text.size());
}
BENCHMARK(BM_DragonBonesParseBaseline)->Name("dragonbones_parse/baseline")->Unit(benchmark::kMillisecond);

void BM_DragonBonesParseBinary(benchmark::State& state) {
    parseInto(state, benchData().binary);
}
BENCHMARK(BM_DragonBonesParseBinary)->Name("dragonbones_parse_binary")->Unit(benchmark::kMillisecond);

}  // namespace
