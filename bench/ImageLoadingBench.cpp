// Main-thread milliseconds per 2048 × 2048 image that jsb.loadImage delivers
// to a script callback (target: below one frame, 16 ms). Only the engine
// thread's share is timed: the loadImage call and the scheduler updates; the
// decode runs on the image pool meanwhile and is not counted.
#include "bench/ImageLoadingEngine.h"
#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/core/jsb_image_loading.h"
#include "engine/files/Image.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSize = 2048;

// A 2048² picture written once per run, RGBA (alpha varies) or RGB.
std::string writePicture(bool alpha) {
    std::vector<unsigned char> rgba(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            unsigned char* p = &rgba[(size_t(y) * kSize + x) * 4];
            p[0] = static_cast<unsigned char>(x / 8);
            p[1] = static_cast<unsigned char>(y / 8);
            p[2] = static_cast<unsigned char>((x ^ y) / 16);
            p[3] = alpha ? static_cast<unsigned char>((x + y) / 16) : 255;
        }
    }
    const std::string path = "/tmp/image-loading-bench-" + std::to_string(getpid()) + (alpha ? ".png" : ".jpg");
    engine::Image* image = new engine::Image();
    const bool ok = image->initWithRawData(rgba.data(), int64_t(rgba.size()), kSize, kSize, 8, false) &&
                    image->saveToFile(path, false);
    image->release();
    return ok ? path : std::string();
}

bool ensureEngine() {
    return imageLoadingEngine("var delivered = 0, lastLength = 0;"
                              "function onImage(image) { ++delivered; lastLength = image.data.length; }");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void deliver(benchmark::State& state, bool alpha) {
    const std::string path = writePicture(alpha);
    if (path.empty() || !ensureEngine()) {
        state.SkipWithError("no picture or no script engine");
        return;
    }
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    std::shared_ptr<engine::Scheduler> previous = engine::getEngineScheduler();
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    const std::string start = "jsb.loadImage('" + path + "', onImage)";
    se::Value count;
    std::vector<double> samples;

    for (auto _ : state) {
        engine->evalString("delivered = 0");
        auto t0 = std::chrono::steady_clock::now();
        engine->evalString(start.c_str());
        double mainThread = secondsSince(t0);
        for (;;) {
            t0 = std::chrono::steady_clock::now();
            scheduler->update(0.0f);
            mainThread += secondsSince(t0);
            engine->evalString("delivered", -1, &count);
            if (count.asInt32() > 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.SetIterationTime(mainThread);
        samples.push_back(mainThread * 1e3);
    }
    // The mean suffers from the odd collection or preemption; the median shows the usual frame.
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples.empty() ? 0.0 : samples[samples.size() / 2];
    se::Value length;
    engine->evalString("lastLength", -1, &length);
    state.counters["bytes"] = length.asDouble();
    engine::setEngineScheduler(previous);
    std::remove(path.c_str());
}

// A PNG with alpha: the pixels go to the script as they are.
void ImageLoadingDeliverPng2048(benchmark::State& state) { deliver(state, true); }
// A JPEG: widened from RGB to RGBA on the worker.
void ImageLoadingDeliverJpeg2048(benchmark::State& state) { deliver(state, false); }

BENCHMARK(ImageLoadingDeliverPng2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ImageLoadingDeliverJpeg2048)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
