// startup_first_frame: the time from exec of game-runtime to the end of the
// first frame of an empty bundle, headless (no display in the environment,
// surfaceless EGL), one start per repetition; compare the median and min
// aggregates. startup_first_frame_demo and startup_first_frame_skeletons do
// the same for the demo game and for a game with a Spine and a DragonBones
// export (RuntimeChild.h); startup_first_frame_floor for a program that only
// sets up Mesa's EGL and JavaScriptCore the same way (bench/startup-floor),
// the part of the start no runtime on this driver can take away. The runtime prints its start-up marks
// (GAME_RUNTIME_STARTUP_PHASES, engine/foundation/StartupPhases.h) and the
// phases between them become counters, in wall milliseconds and in the
// child's CPU milliseconds (cpu_*), which the machine's load moves far less:
//   loading  exec to main: the dynamic loader (mapping, relocations) and
//            static constructors
//   gl       main to the frame's GL/EGL surface: command line, shell, the
//            channel SDK stand-in, EGL and Mesa's driver
//   jsc      the script engine's start (JavaScriptCore, module registration)
//   script   the bundle's first scripts
//   frame    the first frame
// The shared objects mapped at the first frame are counted too.

#include "RuntimeChild.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Marks {
    // main, gl, jsc, script, frame: monotonic and CPU nanoseconds.
    int64_t monotonic[5] = {-1, -1, -1, -1, -1};
    int64_t cpu[5] = {-1, -1, -1, -1, -1};
    int sharedObjects = 0;
};

// The shared objects in the child's address space, counted by path once the
// first frame is reported (the child keeps running its teardown meanwhile).
int countSharedObjects(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> paths;
    std::string line;
    while (std::getline(maps, line)) {
        auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) paths.insert(path);
    }
    return int(paths.size());
}

// One start: spawn, read the output up to the marks line, wait.
using Launch = std::function<bool(runtimechild::Child*, std::string*)>;

// The runtime on a bundle for one frame, asked for its marks.
Launch runtimeOn(std::string (*bundleOf)()) {
    return [bundleOf](runtimechild::Child* child, std::string* error) {
        return runtimechild::spawn(bundleOf(), 1, {"GAME_RUNTIME_STARTUP_PHASES=1"}, child, error);
    };
}

bool startOnce(const Launch& launch, int64_t* spawnedAt, Marks* marks, std::string* error) {
    runtimechild::Child child;
    *spawnedAt = monotonicNs();
    if (!launch(&child, error)) return false;
    pid_t pid = child.pid;
    FILE* out = child.out;
    char line[1024];
    bool found = false;
    while (out && fgets(line, sizeof line, out)) {
        if (found) continue;
        const char* at = strstr(line, "game-runtime: start-up marks:");
        if (!at) continue;
        long long v[10];
        if (sscanf(at, "game-runtime: start-up marks: main %lld %lld gl %lld %lld jsc %lld %lld script %lld %lld frame %lld %lld",
                   &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) == 10) {
            for (int i = 0; i < 5; ++i) {
                marks->monotonic[i] = v[2 * i];
                marks->cpu[i] = v[2 * i + 1];
            }
            marks->sharedObjects = countSharedObjects(pid);
            found = true;
        }
    }
    bool ended = runtimechild::finish(&child, nullptr, error);
    if (!found) *error = "no start-up marks reported";
    else if (!ended) return false;
    else if (std::count(marks->monotonic, marks->monotonic + 5, -1) != 0) *error = "a start-up mark was not reached";
    else return true;
    return false;
}

void StartupFirstFrame(benchmark::State& state, const Launch& launch) {
    static const char* kPhases[5] = {"loading", "gl", "jsc", "script", "frame"};
    for (auto _ : state) {
        int64_t spawnedAt = 0;
        Marks marks;
        std::string error;
        if (!startOnce(launch, &spawnedAt, &marks, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(double(marks.monotonic[4] - spawnedAt) / 1e9);
        int64_t wallBefore = spawnedAt, cpuBefore = 0;
        for (int i = 0; i < 5; ++i) {
            state.counters[std::string(kPhases[i]) + "_ms"] = double(marks.monotonic[i] - wallBefore) / 1e6;
            state.counters[std::string("cpu_") + kPhases[i] + "_ms"] = double(marks.cpu[i] - cpuBefore) / 1e6;
            wallBefore = marks.monotonic[i];
            cpuBefore = marks.cpu[i];
        }
        state.counters["cpu_ms"] = double(marks.cpu[4]) / 1e6;
        state.counters["shared_objects"] = marks.sharedObjects;
    }
}

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void startups(benchmark::internal::Benchmark* b) {
    b->UseManualTime()
        ->Iterations(1)
        ->Repetitions(10)
        ->ComputeStatistics("min", minimum)
        ->ComputeStatistics("max", maximum)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(StartupFirstFrame, empty, runtimeOn(runtimechild::emptyBundle))
    ->Name("startup_first_frame")
    ->Apply(startups);
BENCHMARK_CAPTURE(StartupFirstFrame, demo, runtimeOn(runtimechild::demoBundle))
    ->Name("startup_first_frame_demo")
    ->Apply(startups);
BENCHMARK_CAPTURE(StartupFirstFrame, skeletons, runtimeOn(runtimechild::skeletonsBundle))
    ->Name("startup_first_frame_skeletons")
    ->Apply(startups);
// What any program pays for the same first frame: the bound of the three above.
BENCHMARK_CAPTURE(StartupFirstFrame, floor, [](runtimechild::Child* child, std::string* error) {
    return runtimechild::spawnProgram(runtimechild::startupFloorPath(), {}, {}, child, error);
})->Name("startup_first_frame_floor")->Apply(startups);

} // namespace
