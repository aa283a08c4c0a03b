// startup_first_frame: the time from exec of game-runtime to the end of the
// first frame of an empty bundle, headless (no display in the environment,
// surfaceless EGL), one start per repetition; compare the median and min
// aggregates. The runtime prints its start-up marks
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string runtimePath() {
    // engine-bench lives in <build>/bench, game-runtime in <build>/app.
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "app" / "game-runtime").string();
}

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// An empty game: an adapter with nothing in it and a main.js with an empty tick.
std::string emptyBundle() {
    static std::string dir;
    if (!dir.empty()) return dir;
    char pattern[] = "/tmp/startup-bench-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    dir = pattern;
    std::filesystem::create_directories(dir + "/jsb-adapter");
    std::ofstream(dir + "/jsb-adapter/jsb-builtin.js") << "// no adapter\n";
    std::ofstream(dir + "/main.js") << "function gameTick() {}\n";
    return dir;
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
bool startOnce(const std::string& runtime, const std::string& bundle, int64_t* spawnedAt, Marks* marks,
               std::string* error) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (!strncmp(*e, "DISPLAY=", 8) || !strncmp(*e, "WAYLAND_DISPLAY=", 16) ||
            !strncmp(*e, "GAME_RUNTIME_STARTUP_PHASES=", 28) || !strncmp(*e, "EGL_PLATFORM=", 13))
            continue;
        envStrings.emplace_back(*e);
    }
    envStrings.emplace_back("GAME_RUNTIME_STARTUP_PHASES=1");
    envStrings.emplace_back("EGL_PLATFORM=surfaceless");
    std::vector<char*> env;
    for (auto& s : envStrings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argStrings = {runtime, "--bundle", bundle, "--headless", "--frames", "1", "--fast"};
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    *spawnedAt = monotonicNs();
    int rc = posix_spawn(&pid, runtime.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *error = std::string("spawn failed: ") + strerror(rc);
        return false;
    }
    FILE* out = fdopen(fds[0], "r");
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
    if (out) fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!found) *error = "no start-up marks reported";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) *error = "game-runtime failed";
    else if (std::count(marks->monotonic, marks->monotonic + 5, -1) != 0) *error = "a start-up mark was not reached";
    else return true;
    return false;
}

void StartupFirstFrame(benchmark::State& state) {
    std::string runtime = runtimePath();
    std::string bundle = emptyBundle();
    if (!std::filesystem::exists(runtime) || bundle.empty()) {
        state.SkipWithError("game-runtime not built or no temporary bundle");
        return;
    }
    static const char* kPhases[5] = {"loading", "gl", "jsc", "script", "frame"};
    for (auto _ : state) {
        int64_t spawnedAt = 0;
        Marks marks;
        std::string error;
        if (!startOnce(runtime, bundle, &spawnedAt, &marks, &error)) {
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

BENCHMARK(StartupFirstFrame)
    ->Name("startup_first_frame")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", minimum)
    ->ComputeStatistics("max", maximum)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
