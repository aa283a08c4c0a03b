// Audio: decoding a 60 s file whole through AudioDecoder against a bare
// libsndfile loop (pairs audio_decode_<format>/ours and /baseline), and the
// back end's update with 24 players on OpenAL Soft's null device.

#include "CodecPairs.h"
#include "PairTurns.h"

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/bindings/audio/jsb_audioengine_auto.h"
#include "engine/script-engine/NativeClassRegistry.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where the sound files go: memory (/dev/shm) when there is one, so that the
// pages a decode reads cannot be evicted by other processes' memory use and
// read back from disk inside a timing (a 60 s WAV is 10 MiB).
std::string soundFolder() {
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::map<std::pair<int, int>, std::string>& writtenFiles() {
    static std::map<std::pair<int, int>, std::string> files;
    return files;
}

// A 44.1 kHz stereo sine of `seconds` in the format, written once per process
// and removed at its end. Long files are written back and read once, so that
// neither side of a pair meets the writeback of a file just written.
const std::string& sineFile(int format, const char* extension, int seconds) {
    std::map<std::pair<int, int>, std::string>& files = writtenFiles();
    auto it = files.find({format, seconds});
    if (it != files.end()) return it->second;
    if (files.empty()) {
        std::atexit([] {
            for (const auto& entry : writtenFiles()) unlink(entry.second.c_str());
        });
    }
    const std::string path = soundFolder() + "/engine-bench-audio-" + std::to_string(seconds) + "s-" +
                             std::to_string(getpid()) + "." + extension;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    if (SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info)) {
        std::vector<short> block(4410 * 2);
        for (int chunk = 0; chunk < seconds * 10; ++chunk) {
            for (int i = 0; i < 4410; ++i) {
                block[size_t(2 * i)] = block[size_t(2 * i + 1)] =
                    short(10000 * std::sin(2 * M_PI * 440.0 * (chunk * 4410 + i) / 44100.0));
            }
            sf_writef_short(file, block.data(), 4410);
        }
        sf_close(file);
    }
    if (seconds > 5) {
        if (FILE* f = fopen(path.c_str(), "rb")) {
            fsync(fileno(f));
            std::vector<char> chunk(1 << 20);
            while (fread(chunk.data(), 1, chunk.size(), f) > 0) {
            }
            fclose(f);
        }
    }
    return files.emplace(std::make_pair(format, seconds), path).first->second;
}

// 60 s: decoded in streaming chunks.
const std::string& soundFile(int format, const char* extension) { return sineFile(format, extension, 60); }

// 5 s: a whole-file cache.
const std::string& shortFile(int format, const char* extension) { return sineFile(format, extension, 5); }

constexpr size_t kDecodedBytes = size_t(60) * 44100 * 4;

// The one output buffer of both sides, allocated and faulted in once, so
// that neither side's timing includes allocating, zeroing or faulting in
// 10 MiB of output.
char* decodedPcm() {
    static std::vector<char> pcm(kDecodedBytes, 1);
    return pcm.data();
}

bool decodeWithEngine(const std::string& path) {
    engine::AudioDecoder decoder;
    if (!decoder.open(path.c_str())) return false;
    if (decoder.getTotalFrames() * decoder.getBytesPerFrame() > kDecodedBytes) return false;
    benchmark::DoNotOptimize(decoder.readFixedFrames(decoder.getTotalFrames(), decodedPcm()));
    return true;
}

bool decodeWithLibsndfile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return false;
    const bool fits = size_t(info.frames) * size_t(info.channels) * 2 <= kDecodedBytes;
    if (fits) benchmark::DoNotOptimize(sf_readf_short(file, reinterpret_cast<short*>(decodedPcm()), info.frames));
    sf_close(file);
    return fits;
}

// Both sides decode the same file in memory into the same buffer, in the
// same turns on the thread's CPU time (codecpairs::runPair): /ours times
// both and reports each side's fastest turn, /baseline reports the times
// kept for it. Timed by two benchmarks one after the other (each with the
// other side untimed beside it), the OGG pair moved by 16 % between two
// quiet full runs: ours held (43.8 and 42.8 ms) while the baseline's
// repetitions in the first run met a slow spell (median 51.1 ms, spread
// 6 %; 41.9 ms in the second).
void decodePair(benchmark::State& state, const char* pair, int format, const char* extension,
                pairturns::Side side) {
    if (pairturns::replayKept(state, pair, side)) return;
    const std::string& path = soundFile(format, extension);
    codecpairs::prepareHeap(kDecodedBytes);
    decodedPcm();
    if (!decodeWithEngine(path) || !decodeWithLibsndfile(path)) {
        state.SkipWithError("cannot decode the file");
        return;
    }
    bool failed = false;
    codecpairs::runPair(
        state, pair, side, 1, [&] { failed |= !decodeWithEngine(path); },
        [&] { failed |= !decodeWithLibsndfile(path); });
    if (failed) state.SkipWithError("a decode failed");
}

// Iterations of a repetition (codecpairs::kPairTurns turns of both sides
// each): one for the compressed files (about 0.5 s), ten for the WAV.
#define AUDIO_PAIR(label, format, extension, iterations)                                                           \
    void decode_##label##_ours(benchmark::State& state) {                                                          \
        decodePair(state, "audio_decode_" #label, format, extension, pairturns::Side::Ours);                       \
    }                                                                                                              \
    void decode_##label##_baseline(benchmark::State& state) {                                                      \
        decodePair(state, "audio_decode_" #label, format, extension, pairturns::Side::Baseline);                   \
    }                                                                                                              \
    BENCHMARK(decode_##label##_ours)                                                                               \
        ->Name("audio_decode_" #label "/ours")                                                                     \
        ->Unit(benchmark::kMillisecond)                                                                            \
        ->Apply(pairturns::pairedSide<iterations>);                                                                \
    BENCHMARK(decode_##label##_baseline)                                                                           \
        ->Name("audio_decode_" #label "/baseline")                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                            \
        ->Apply(pairturns::pairedSide<iterations>)

AUDIO_PAIR(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 10);
AUDIO_PAIR(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg", 1);
AUDIO_PAIR(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3", 1);

// The periodic update's walk over 24 live players (none retires).
void BM_AudioUpdate24Players(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    const std::string& path = soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav");
    for (int i = 0; i < 24; ++i) engine::AudioEngine::play2d(path, true);
    engine::AudioEngineImpl* impl = engine::AudioEngine::backEnd();
    if (!impl || engine::AudioEngine::getPlayingAudioCount() != 24) {
        state.SkipWithError("no audio device");
    } else {
        for (auto _ : state) impl->update(0.05f);
    }
    engine::AudioEngine::end();
    engine::setEngineScheduler(nullptr);
}
BENCHMARK(BM_AudioUpdate24Players)->Name("audio_update_24_players");

// Nanoseconds per jsb.AudioEngine.setVolume from a script loop, on a live
// instance (the volume alternates, so every call reaches the back end).
void BM_AudioSetVolumeFromScript(benchmark::State& state) {
    constexpr int kCalls = 1000;
    setenv("ALSOFT_DRIVERS", "null", 0);
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) engine->init();
    NativeClassRegistry::init();
    register_all_audioengine_auto(engine->getGlobalObject());
    const std::string& path = soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav");
    const int id = engine::AudioEngine::play2d(path, true);
    if (id < 0) {
        state.SkipWithError("no audio device");
    } else {
        engine->evalString("function benchAudioSetVolume(n, id) {"
                           "  for (var i = 0; i < n; ++i) jsb.AudioEngine.setVolume(id, (i & 1) ? 0.5 : 0.25); }");
        se::Value fn;
        engine->getGlobalObject()->getProperty("benchAudioSetVolume", &fn);
        se::ValueArray args{se::Value(int32_t(kCalls)), se::Value(int32_t(id))};
        for (auto _ : state) fn.asObject()->call(args, nullptr);
        state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * kCalls / 1e9,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    engine::AudioEngine::end();
    engine::setEngineScheduler(nullptr);
}
BENCHMARK(BM_AudioSetVolumeFromScript)->Name("audio_set_volume_from_script");

// Time from play2d to the first non-silent sample that OpenAL Soft's
// loopback device mixes (rendered 64 frames at a time): a cached 5 s WAV, an
// uncached 5 s MP3 and an uncached streamed OGG.
void playToFirstSample(benchmark::State& state, const std::string& path, bool cached) {
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    engine::AudioEngineImpl::DeviceChoice choice;
    choice.open = [] {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        return open ? open(nullptr) : nullptr;
    };
    choice.contextAttributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                ALC_FREQUENCY, 44100};
    engine::AudioEngineImpl::setDeviceChoice(choice);
    if (!engine::AudioEngine::lazyInit()) {
        state.SkipWithError("no loopback device");
        engine::AudioEngineImpl::setDeviceChoice({});
        return;
    }
    ALCdevice* device = engine::AudioEngineImpl::device();
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    std::vector<float> samples(64 * 2);
    if (cached) {
        bool ready = false;
        engine::AudioEngine::preload(path, [&ready](bool) { ready = true; });
        while (!ready) scheduler->update(0.01f);
    }
    for (auto _ : state) {
        const int id = engine::AudioEngine::play2d(path);
        bool heard = false;
        for (int blocks = 0; !heard && blocks < 1000000; ++blocks) {
            render(device, samples.data(), 64);
            for (float v : samples) heard = heard || v != 0.0f;
        }
        state.PauseTiming();
        engine::AudioEngine::stop(id);
        if (!cached) engine::AudioEngine::uncache(path);
        state.ResumeTiming();
    }
    engine::AudioEngine::end();
    engine::AudioEngineImpl::setDeviceChoice({});
    engine::setEngineScheduler(nullptr);
}

void BM_AudioFirstSampleCached(benchmark::State& state) {
    playToFirstSample(state, shortFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"), true);
}
BENCHMARK(BM_AudioFirstSampleCached)->Name("audio_first_sample/cached")->Unit(benchmark::kMicrosecond);

void BM_AudioFirstSampleMp3(benchmark::State& state) {
    playToFirstSample(state, shortFile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3"), false);
}
BENCHMARK(BM_AudioFirstSampleMp3)->Name("audio_first_sample/uncached_mp3_5s")->Unit(benchmark::kMicrosecond);

void BM_AudioFirstSampleStreamedOgg(benchmark::State& state) {
    playToFirstSample(state, soundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg"), false);
}
BENCHMARK(BM_AudioFirstSampleStreamedOgg)->Name("audio_first_sample/streamed_ogg")->Unit(benchmark::kMicrosecond);

} // namespace
