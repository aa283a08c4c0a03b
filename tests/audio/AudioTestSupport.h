#pragma once
// The audio tests' fixture: an engine scheduler pumped by the test, a manual
// clock for the delay rule, and sound files written at test time through
// libsndfile.

#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "platform/runloop/Clock.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

// A decoder stand-in's opening: any path opens as `frames` of mono 16-bit
// PCM at 44100 Hz, and seeks anywhere. Subclasses give the reads.
class MonoStandInDecoder : public engine::AudioDecoder {
public:
    explicit MonoStandInDecoder(uint64_t frames) : _frames(frames) {}
    bool open(const char*) override {
        _opened = true;
        _totalFrames = _frames;
        _sampleRate = 44100;
        _channelCount = 1;
        _bytesPerFrame = 2;
        return true;
    }
    bool seek(uint64_t frame) override {
        _position = frame;
        return true;
    }

protected:
    uint64_t _position = 0; // the next frame a read gives

private:
    uint64_t _frames;
};

// A sine of `seconds` at `rate` Hz, `channels` channels, amplitude 0.5.
inline std::string writeSound(const std::string& name, double seconds, int rate, int channels,
                              int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    const std::string path = testsupport::tempPath(name);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        ADD_FAILURE() << "cannot write " << path << ": " << sf_strerror(nullptr);
        return path;
    }
    const sf_count_t frames = sf_count_t(seconds * rate);
    std::vector<float> block(size_t(4096) * channels);
    for (sf_count_t done = 0; done < frames;) {
        const sf_count_t n = std::min<sf_count_t>(4096, frames - done);
        for (sf_count_t i = 0; i < n; ++i) {
            const float v = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(done + i) / rate));
            for (int c = 0; c < channels; ++c) block[size_t(i * channels + c)] = v;
        }
        sf_writef_float(file, block.data(), n);
        done += n;
    }
    sf_close(file);
    return path;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = std::make_shared<engine::Scheduler>();
        engine::setEngineScheduler(scheduler);
        clock = std::make_shared<platform::ManualClock>();
        clock->advance(100.0);
        engine::AudioEngine::setClock(clock);
        engine::AudioEngine::setEnabled(true);
        engine::AudioEngine::setMaxAudioInstance(24);
    }

    void TearDown() override {
        engine::AudioEngine::end();
        engine::AudioEngine::setClock(nullptr);
        engine::setEngineScheduler(nullptr);
    }

    // Runs the engine thread's share (timers, posted functions) until `done`
    // or the time is up; false on time-out.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            scheduler->update(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void pumpFor(double seconds) {
        pumpUntil([] { return false; }, seconds);
    }

    // Preloads and waits for the answer; -1 when none came.
    int preloadAndWait(const std::string& path) {
        int answer = -1;
        engine::AudioEngine::preload(path, [&answer](bool ok) { answer = ok ? 1 : 0; });
        pumpUntil([&] { return answer != -1; });
        return answer;
    }

    engine::AudioEngineImpl* impl() { return engine::AudioEngine::backEnd(); }

    std::shared_ptr<engine::Scheduler> scheduler;
    std::shared_ptr<platform::ManualClock> clock;
};

} // namespace audiotest
