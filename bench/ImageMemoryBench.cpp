// Peak resident memory of jsb.loadImage on a 16384 × 16384 PNG (RGB, a few
// hundred KiB on disk, 1 GiB once decoded to RGBA): one load, then three at
// once. Reported above the idle process (VmHWM after a reset of the peak,
// minus VmRSS before the loads). Targets: one load's peak ≤ 1.25 × its
// decoded size ("ratio_to_decoded"); three loads ≤ the decode budget plus
// one decoded image ("ratio_to_budget_plus_one" ≤ 1).
//
// The callbacks keep nothing, and the script engine collects after every
// delivery: what is measured is the loader's own memory, not what a game
// chooses to keep. Needs about 2 GiB free.
#include "bench/ImageLoadingEngine.h"
#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/core/jsb_image_loading.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/ScriptEngine.h"

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Exported by JavaScriptCore but not declared: JSGarbageCollect only hints.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

constexpr uint32_t kSide = 16384;
constexpr double kMiB = 1024.0 * 1024.0;

// Written row by row, so that making it costs no large buffer.
std::string writeHugePng() {
    const std::string path = "/tmp/image-memory-bench-" + std::to_string(getpid()) + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return {};
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row(size_t(kSide) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return {};
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            row[x * 3] = static_cast<unsigned char>(y >> 6);
            row[x * 3 + 1] = 0x80;
            row[x * 3 + 2] = 0x40;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return path;
}

long statusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    long value = -1;
    char line[256];
    const std::string format = std::string(field) + ": %ld kB";
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, format.c_str(), &value) == 1) {
            break;
        }
    }
    if (f) {
        std::fclose(f);
    }
    return value;
}

// Resets VmHWM to the current resident size (Linux 4.0 and later).
bool resetPeak() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) {
        return false;
    }
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

bool ensureEngine() {
    return imageLoadingEngine("var hugeDelivered = 0, hugeBytes = 0;"
                              "function onHuge(image) { ++hugeDelivered; if (image) hugeBytes = image.data.length; }");
}

void peakOfLoads(benchmark::State& state, int loads) {
    static const std::string path = writeHugePng();
    if (path.empty() || !ensureEngine()) {
        state.SkipWithError("no picture or no script engine");
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    std::shared_ptr<engine::Scheduler> previous = engine::getEngineScheduler();
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    const std::string start = "jsb.loadImage('" + path + "', onHuge)";
    se::Value delivered;
    se::Value bytes;
    double peakMiB = 0;

    for (auto _ : state) {
        engine->evalString("hugeDelivered = 0; hugeBytes = 0");
        JSSynchronousGarbageCollectForDebugging(engine->getContext());
        const long idle = statusKiB("VmRSS");
        if (!resetPeak()) {
            state.SkipWithError("cannot reset the peak resident size");
            break;
        }
        for (int i = 0; i < loads; ++i) {
            engine->evalString(start.c_str());
        }
        int seen = 0;
        while (seen < loads) {
            scheduler->update(0.0f);
            engine->evalString("hugeDelivered", -1, &delivered);
            if (delivered.asInt32() > seen) {
                seen = delivered.asInt32();
                JSSynchronousGarbageCollectForDebugging(engine->getContext());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        peakMiB = double(statusKiB("VmHWM") - idle) / 1024.0;
    }
    engine->evalString("hugeBytes", -1, &bytes);
    const double decodedMiB = bytes.asDouble() / kMiB;
    const double budgetMiB = double(jsb_image_decode_budget_state().limit) / kMiB;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["decoded_MiB"] = decodedMiB;
    state.counters["budget_MiB"] = budgetMiB;
    if (decodedMiB > 0) {
        state.counters["ratio_to_decoded"] = peakMiB / decodedMiB;
        state.counters["ratio_to_budget_plus_one"] = peakMiB / (budgetMiB + decodedMiB);
    }
    engine::setEngineScheduler(previous);
}

void ImageMemoryOneLoad16384(benchmark::State& state) { peakOfLoads(state, 1); }
void ImageMemoryThreeLoads16384(benchmark::State& state) { peakOfLoads(state, 3); }

BENCHMARK(ImageMemoryOneLoad16384)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImageMemoryThreeLoads16384)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
