// The speed overlay's cost: a wall-clock read with rating off through this
// executable's own rebound entry against libc's function through a pointer
// (a baseline called by name would itself be rebound here), rated reads on
// 1 and 8 threads, a rescan that finds nothing new, an install over 200
// loaded libraries, and a dlopen after a dlclose with and without the
// overlay.

#include "PairTurns.h"
#include "speed-overlay/AccTool.h"
#include "speed-overlay/SymbolRebinding.h"
#include "speed-overlay/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using speed_overlay::AccTool;
using speed_overlay::GettimeofdayFunction;

constexpr int kReads = 1000;

GettimeofdayFunction libcGettimeofday() {
    static GettimeofdayFunction function = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<GettimeofdayFunction>(libc ? dlsym(libc, "gettimeofday") : nullptr);
    }();
    return function;
}

void quietClockLog() {
    static const bool done = [] {
        speed_overlay::setClockLogDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
        return true;
    }();
    (void)done;
}

__attribute__((noinline)) void readsByName() {
    struct timeval tv;
    for (int i = 0; i < kReads; ++i) {
        gettimeofday(&tv, nullptr);
        benchmark::DoNotOptimize(tv);
    }
}

__attribute__((noinline)) void readsThroughLibcPointer() {
    GettimeofdayFunction libc = libcGettimeofday();
    benchmark::DoNotOptimize(libc);
    struct timeval tv;
    for (int i = 0; i < kReads; ++i) {
        libc(&tv, nullptr);
        benchmark::DoNotOptimize(tv);
    }
}

void GettimeofdayFlagOffOurs(benchmark::State& state) {
    AccTool::share().setDo_rating(false);
    pairturns::run(state, readsByName, readsThroughLibcPointer);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(GettimeofdayFlagOffOurs)->Name("gettimeofday_flag_off/ours")->Apply(pairturns::side);

void GettimeofdayFlagOffBaseline(benchmark::State& state) {
    AccTool::share().setDo_rating(false);
    pairturns::run(state, readsThroughLibcPointer, readsByName);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(GettimeofdayFlagOffBaseline)->Name("gettimeofday_flag_off/baseline")->Apply(pairturns::side);

// Rated reads, the per-read line going to /dev/null. Reported, no target.
void GettimeofdayRated(benchmark::State& state) {
    quietClockLog();
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    struct timeval tv;
    for (auto _ : state) {
        gettimeofday(&tv, nullptr);
        benchmark::DoNotOptimize(tv);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) AccTool::share().resetForTesting();
}
BENCHMARK(GettimeofdayRated)->Name("gettimeofday_rated")->Threads(1)->Threads(8)->UseRealTime();

// A frame's rescan when the loader added nothing (target < 5 µs).
void SpeedRescanNoNewObject(benchmark::State& state) {
    speed_overlay::rescanLoadedImages();
    for (auto _ : state) speed_overlay::rescanLoadedImages();
}
BENCHMARK(SpeedRescanNoNewObject)->Name("speed_rescan_no_new_object");

int markerA(struct timeval* tv, void* tz) { return libcGettimeofday()(tv, tz); }
int markerB(struct timeval* tv, void* tz) { return libcGettimeofday()(tv, tz); }

// An install over 200 more loaded libraries (copies of one fixture, each
// with its own gettimeofday entry). Reported.
void SpeedInstallOver200Libraries(benchmark::State& state) {
    static std::vector<void*> handles = [] {
        std::vector<void*> opened;
        std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("speed-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 200; ++i) {
            std::filesystem::path copy = folder / ("libspeed_copy_" + std::to_string(i) + ".so");
            std::filesystem::copy_file(SPEED_FIXTURE_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
            if (void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL)) opened.push_back(handle);
        }
        std::filesystem::remove_all(folder); // the mappings stay
        return opened;
    }();
    if (handles.size() != 200) {
        state.SkipWithError("the fixture copies did not load");
        return;
    }
    bool useA = true;
    for (auto _ : state) {
        const speed_overlay::SymbolHook hook{"gettimeofday",
                                             reinterpret_cast<void*>(useA ? &markerA : &markerB), nullptr};
        useA = !useA;
        speed_overlay::installSymbolHooks(&hook, 1);
    }
    // The overlay's clock back in every entry, for what runs next.
    const speed_overlay::SymbolHook clock{"gettimeofday", reinterpret_cast<void*>(&speed_overlay::new_gettimeofday),
                                          nullptr};
    speed_overlay::installSymbolHooks(&clock, 1);
}
BENCHMARK(SpeedInstallOver200Libraries)->Name("speed_install_over_200_libraries")->Iterations(20)->Unit(benchmark::kMillisecond);

// A module opened right after it was closed, as a library that opens and
// closes one every frame does: through the overlay's redirected dlclose and
// dlopen (ours) against the C library's own functions (baseline), each side
// on copies of the fixture of its own, with four dlmopen namespaces loaded
// (their objects are walked with every full rescan). Ours opens the file it
// closed, which the loader maps where it was. The baseline's loads happen
// behind the overlay's back, so they alternate between two copies: a load
// of another name where a closed object was is new to the overlay, where a
// load of the same name would look like the closed object and have every
// object walked again at the next rescan, a cost that would land in ours.
// Beside ours, an untimed rescan after the baseline's turn walks its new
// object.
struct CloseOpenScene {
    using Dlopen = void* (*)(const char*, int);
    using Dlclose = int (*)(void*);
    Dlopen libraryDlopen = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    Dlclose libraryDlclose = reinterpret_cast<Dlclose>(dlsym(RTLD_NEXT, "dlclose"));
    std::string ours, baseline[2]; // the copies
    void* oursHandle = nullptr;
    void* baselineHandle = nullptr;
    int baselineCopy = 0;
    bool ok = false;

    CloseOpenScene() {
        std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("speed-bench-close-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        ours = (folder / "libspeed_close_ours.so").string();
        baseline[0] = (folder / "libspeed_close_baseline0.so").string();
        baseline[1] = (folder / "libspeed_close_baseline1.so").string();
        for (const std::string& copy : {ours, baseline[0], baseline[1]})
            std::filesystem::copy_file(SPEED_FIXTURE_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
        int spaces = 0;
        for (int i = 0; i < 4; ++i) spaces += dlmopen(LM_ID_NEWLM, SPEED_FIXTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL) ? 1 : 0;
        oursHandle = dlopen(ours.c_str(), RTLD_NOW | RTLD_LOCAL);
        baselineHandle = libraryDlopen ? libraryDlopen(baseline[0].c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
        speed_overlay::rescanLoadedImages();
        ok = spaces == 4 && oursHandle && baselineHandle && libraryDlclose;
    }
    void oursTurn() {
        dlclose(oursHandle);
        oursHandle = dlopen(ours.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void baselineTurn() {
        libraryDlclose(baselineHandle);
        baselineCopy = 1 - baselineCopy;
        baselineHandle = libraryDlopen(baseline[baselineCopy].c_str(), RTLD_NOW | RTLD_LOCAL);
    }
};

CloseOpenScene& closeOpenScene() {
    static CloseOpenScene* scene = new CloseOpenScene;
    return *scene;
}

void DlopenAfterDlcloseOurs(benchmark::State& state) {
    CloseOpenScene& scene = closeOpenScene();
    if (!scene.ok) return state.SkipWithError("the fixture copies or namespaces did not load");
    pairturns::run(state, [&] { scene.oursTurn(); }, [&] {
        scene.baselineTurn();
        speed_overlay::rescanLoadedImages();
    });
}
BENCHMARK(DlopenAfterDlcloseOurs)->Name("dlopen_after_dlclose/ours")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::side);

void DlopenAfterDlcloseBaseline(benchmark::State& state) {
    CloseOpenScene& scene = closeOpenScene();
    if (!scene.ok) return state.SkipWithError("the fixture copies or namespaces did not load");
    pairturns::run(state, [&] { scene.baselineTurn(); }, [&] { scene.oursTurn(); });
}
BENCHMARK(DlopenAfterDlcloseBaseline)->Name("dlopen_after_dlclose/baseline")->Unit(benchmark::kMicrosecond)
    ->Apply(pairturns::side);

} // namespace
