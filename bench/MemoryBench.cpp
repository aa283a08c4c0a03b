// memory_peak_rss/empty and memory_peak_rss/demo: the peak resident set of
// `game-runtime --headless --frames 300 --fast` on the empty bundle and on
// the demo, from the kernel's high-water mark of the runtime's own address
// space up to its last frame (VmHWM, which the runtime adds to its maps file; wait4's ru_maxrss
// would carry this process's own peak, folded in at the child's exec), one
// run per repetition. With GAME_RUNTIME_MEMORY_MAPS the
// runtime writes its mappings after the last frame (app/MemoryMaps.h), which
// give the breakdown, in MB of resident pages:
//   mesa       Mesa's driver and the libraries it alone loads (libLLVM ...)
//   jsc        JavaScriptCore's library (code and relocated data)
//   runtime    game-runtime's own image
//   libs       every other shared library
//   heap       malloc's heap: its arenas and its blocks mapped on their own
//              (ours, Mesa's, GLib's ... alike: malloc cannot tell them apart)
//   jsc_heap   the other anonymous memory: JavaScriptCore's heap (its page
//              allocator and cages) with the threads' stacks and Mesa's code
// A library's copied-on-write pages (its relocations) count with the library.
// The time reported is the run's, from spawn to exit.

#include "RuntimeChild.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 300;

struct Breakdown {
    double mesa = 0, jsc = 0, runtime = 0, libs = 0, heap = 0, jscHeap = 0, total = 0, peak = 0; // kB
};

bool isMesa(const std::string& path) {
    static const char* kNames[] = {"/dri/",         "libLLVM",    "libz3",       "libglapi",   "libEGL_mesa",
                                   "libgbm",        "libdrm",     "libsensors",  "libedit",    "libpciaccess",
                                   "libxshmfence",  "libxcb-dri", "libxcb-present", "libxcb-sync", "libwayland-server"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* name) { return path.find(name) != std::string::npos; });
}

// malloc's arenas other than the first are 64 MiB-aligned blocks of at most
// 64 MiB (glibc's HEAP_MAX_SIZE on 64-bit).
bool isMallocArena(unsigned long start, unsigned long end) {
    constexpr unsigned long kArena = 64ul << 20;
    return start % kArena == 0 && end - start <= kArena;
}

// Parses the file the runtime wrote; false when it is missing or malformed.
bool readBreakdown(const std::string& file, Breakdown* out) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return false;
    unsigned long long arenas = 0, mmapped = 0, inUse = 0;
    if (sscanf(line.c_str(), "# malloc arenas %llu mmapped %llu in-use %llu", &arenas, &mmapped, &inUse) != 3) return false;
    out->heap = double(mmapped) / 1024; // malloc's own mappings: counted here, taken off the anonymous rest
    double anonymous = 0;
    std::string path;
    unsigned long start = 0, end = 0;
    bool any = false;
    while (std::getline(in, line)) {
        unsigned long a = 0, b = 0;
        char perms[8] = {};
        int nameAt = 0;
        if (sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %*s %n", &a, &b, perms, &nameAt) == 3 && nameAt > 0) {
            start = a;
            end = b;
            path = line.substr(size_t(nameAt));
            any = true;
            continue;
        }
        unsigned long kb = 0;
        if (sscanf(line.c_str(), "# peak rss %lu kB", &kb) == 1) {
            out->peak = double(kb);
            continue;
        }
        if (sscanf(line.c_str(), "Rss: %lu kB", &kb) != 1) continue;
        out->total += double(kb);
        if (path.empty() || path == "[heap]" || path == "[stack]" || path.rfind("[anon", 0) == 0) {
            if (path == "[heap]" || (path.empty() && isMallocArena(start, end))) out->heap += double(kb);
            else anonymous += double(kb);
        } else if (path[0] != '/') {
            // [vdso], [vvar]: nothing of note
            anonymous += double(kb);
        } else if (isMesa(path)) {
            out->mesa += double(kb);
        } else if (path.find("libjavascriptcoregtk") != std::string::npos) {
            out->jsc += double(kb);
        } else if (path.find("/app/game-runtime") != std::string::npos) {
            out->runtime += double(kb);
        } else {
            out->libs += double(kb);
        }
    }
    out->jscHeap = std::max(0.0, anonymous - double(mmapped) / 1024);
    return any;
}

void MemoryPeakRss(benchmark::State& state, const std::string& (*bundleOf)()) {
    const std::string bundle = bundleOf();
    char pattern[] = "/tmp/memory-bench-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    const std::string maps = pattern;
    for (auto _ : state) {
        runtimechild::Child child;
        std::string error;
        const auto began = std::chrono::steady_clock::now();
        if (!runtimechild::spawn(bundle, kFrames, {"GAME_RUNTIME_MEMORY_MAPS=" + maps}, &child, &error) ||
            !runtimechild::finish(&child, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        Breakdown b;
        if (!readBreakdown(maps, &b)) {
            state.SkipWithError("the runtime wrote no memory maps");
            break;
        }
        const double mb = 1024;
        state.counters["peak_rss_mb"] = b.peak / mb;
        state.counters["last_frame_rss_mb"] = b.total / mb;
        state.counters["mesa_mb"] = b.mesa / mb;
        state.counters["jsc_mb"] = b.jsc / mb;
        state.counters["runtime_mb"] = b.runtime / mb;
        state.counters["libs_mb"] = b.libs / mb;
        state.counters["heap_mb"] = b.heap / mb;
        state.counters["jsc_heap_mb"] = b.jscHeap / mb;
    }
    unlink(maps.c_str());
}

const std::string& empty() {
    static const std::string dir = runtimechild::emptyBundle();
    return dir;
}
const std::string& demo() {
    static const std::string dir = runtimechild::demoBundle();
    return dir;
}

void runs(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(MemoryPeakRss, empty, empty)->Name("memory_peak_rss/empty")->Apply(runs);
BENCHMARK_CAPTURE(MemoryPeakRss, demo, demo)->Name("memory_peak_rss/demo")->Apply(runs);

} // namespace
