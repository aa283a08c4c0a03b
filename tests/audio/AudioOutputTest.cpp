// What actually comes out: OpenAL Soft's wave-file driver writes the mix,
// read back through libsndfile; and a run without any device.

#include "tests/audio/AudioTestSupport.h"

#include <cmath>
#include <cstdlib>

#include <AL/alext.h>

using engine::AudioEngine;

namespace {

// Stretches of sound in a mix, split at silences longer than `gap` seconds.
struct Segment {
    size_t begin;
    size_t end;           // one past the last sounding frame
    size_t longestQuiet;  // longest run of silent frames inside
    // Root mean square of the frames from begin to end. Short silences inside count towards it,
    // the silence that closes the segment does not.
    double rms;
};

// Walks the frames once, opening a segment at the first sounding frame and closing it when a
// silence outlasts the gap. At 44100 Hz and a gap of 0.25 s, gapFrames is 11025: a silence of
// 11025 frames stays inside, and the next silent frame closes the segment.
std::vector<Segment> segmentsOf(const std::vector<float>& frames, int rate, double gap) {
    std::vector<Segment> segments;
    const size_t gapFrames = size_t(gap * rate);
    size_t quiet = 0;
    bool inside = false;
    Segment current{};
    double sum = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool silent = std::fabs(frames[i]) < 1e-6f;
        if (!silent) {
            if (!inside) {
                current = Segment{i, i + 1, 0, 0};
                sum = 0;
                inside = true;
            } else {
                // A quiet run is credited only once sound resumes, so trailing silence never shows
                // up as a gap inside.
                current.longestQuiet = std::max(current.longestQuiet, quiet);
            }
            current.end = i + 1;
            quiet = 0;
        } else if (inside && ++quiet > gapFrames) {
            current.rms = std::sqrt(sum / double(current.end - current.begin));
            segments.push_back(current);
            inside = false;
            quiet = 0;
        }
        // Runs after the branches above, so the frame that opens a segment is summed and the one
        // that closes it is not.
        if (inside) sum += double(frames[i]) * frames[i];
    }
    // The mix may stop before a long enough silence has closed the last segment.
    if (inside) {
        current.rms = std::sqrt(sum / double(current.end - current.begin));
        segments.push_back(current);
    }
    return segments;
}

class AudioWaveOutput : public audiotest::AudioTest {};

TEST_F(AudioWaveOutput, LengthGainAndLoopOfTheMix) {
    const char* out = getenv("AUDIO_TEST_WAVE_OUT");
    if (!out) GTEST_SKIP() << "runs as test_audio_wave_output, with the wave-file driver";
    const std::string whole = audiotest::writeSound("out-whole.wav", 1.0, 44100, 2);
    const std::string streamed = audiotest::writeSound("out-stream.wav", 1.5, 192000, 2);
    ASSERT_TRUE(AudioEngine::lazyInit());
    pumpFor(0.3);
    // These two plays become segments 0 and 1, alike except for their gain.
    for (float volume : {1.0f, 0.5f}) {
        bool done = false;
        const int id = AudioEngine::play2d(whole, false, volume);
        AudioEngine::setFinishCallback(id, [&done](int, const std::string&) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        // Half a second of silence exceeds the 0.25 s split used below; without it neighbouring
        // plays would merge and the count of four would fail.
        pumpFor(0.5);
    }
    bool streamFinished = false;
    const int once = AudioEngine::play2d(streamed);
    AudioEngine::setFinishCallback(once, [&](int, const std::string&) { streamFinished = true; });
    ASSERT_TRUE(pumpUntil([&] { return streamFinished; }));
    pumpFor(0.5);
    const int looped = AudioEngine::play2d(streamed, true);
    // The stream's clock wraps to 0 at the loop.
    float lastTime = 0, maxTime = 0;
    bool wrapped = false;
    pumpUntil([&] {
        const float t = AudioEngine::getCurrentTime(looped);
        // Only a step back from beyond 1.0 s counts as the wrap, so a small backward step early in
        // the 1.5 s file is not taken for one.
        wrapped = wrapped || (lastTime > 1.0f && t < lastTime);
        maxTime = std::max(maxTime, t);
        lastTime = t;
        // Never done, so the pump runs its full 2.5 s, long enough for the 1.5 s file to start
        // over.
        return false;
    }, 2.5);
    AudioEngine::stop(looped);
    EXPECT_TRUE(wrapped) << "the stream's time never went back; it reached " << maxTime;
    pumpFor(0.5);
    // Ends the engine before the file is read back, so the driver is not still writing it.
    // TearDown calls end again.
    AudioEngine::end();

    SF_INFO info{};
    SNDFILE* file = sf_open(out, SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> interleaved(size_t(info.frames) * 2);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> left(size_t(info.frames));
    // One channel is enough, since writeSound gives each channel the same value.
    for (size_t i = 0; i < left.size(); ++i) left[i] = interleaved[2 * i];

    // The split of 0.25 s lies between the 0.1 s of quiet tolerated inside a sound and the 0.5 s
    // pumped between sounds.
    const std::vector<Segment> segments = segmentsOf(left, info.samplerate, 0.25);
    ASSERT_EQ(segments.size(), 4u);
    auto seconds = [&](const Segment& s) { return double(s.end - s.begin) / info.samplerate; };
    EXPECT_NEAR(seconds(segments[0]), 1.0, 0.1);
    EXPECT_NEAR(seconds(segments[1]), 1.0, 0.1);
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB.
    EXPECT_NEAR(20.0 * std::log10(segments[1].rms / segments[0].rms), -6.02, 0.5);
    // A stream plays the whole file, without gaps.
    EXPECT_NEAR(seconds(segments[2]), 1.5, 0.1);
    EXPECT_LE(segments[2].longestQuiet, size_t(0.1 * info.samplerate));
    // The loop wraps with no gap longer than one 0.1 s chunk, and it was
    // heard past the file's own length.
    EXPECT_GT(seconds(segments[3]), 2.0);
    EXPECT_LE(segments[3].longestQuiet, size_t(0.1 * info.samplerate));
}

class AudioNoDevice : public audiotest::AudioTest {};

TEST_F(AudioNoDevice, EverythingAnswersWithoutHanging) {
    const char* drivers = getenv("ALSOFT_DRIVERS");
    if (!drivers || std::string(drivers) != "no-such-driver") {
        GTEST_SKIP() << "runs as test_audio_no_device, with no driver to open";
    }
    const std::string path = audiotest::writeSound("nodevice.wav", 0.2, 44100, 1);
    EXPECT_FALSE(AudioEngine::lazyInit());
    EXPECT_EQ(AudioEngine::play2d(path), -1);
    int answers = 0;
    bool last = true;
    AudioEngine::preload(path, [&](bool ok) { ++answers, last = ok; });
    // Checked before any pumping: the refusal has to arrive inside the preload call itself. The
    // pumping below gives a second answer the chance to show up.
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(last);
    pumpFor(0.1);
    EXPECT_EQ(answers, 1);
}

} // namespace

namespace {

// OpenAL Soft's loopback device mixes only when asked, so what a paused
// sound renders can be read exactly.
class AudioLoopbackTest : public audiotest::AudioTest {
protected:
    // The device choice goes in before the base fixture makes its first engine call, and TearDown
    // withdraws it only after the base has ended the engine.
    void SetUp() override {
        engine::AudioEngineImpl::DeviceChoice choice;
        choice.open = [] {
            // An extension function has to be looked up at run time; if the lookup gives null, no
            // device is opened.
            auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            return open ? open(nullptr) : nullptr;
        };
        // Stereo floats are what renderPeak allocates for, two per frame. Another format here
        // would make it misread or overrun its buffer.
        choice.contextAttributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY, 44100};
        engine::AudioEngineImpl::setDeviceChoice(choice);
        AudioTest::SetUp();
    }
    void TearDown() override {
        AudioTest::TearDown();
        engine::AudioEngineImpl::setDeviceChoice({});
    }

    // The peak of the next `frames` frames of the mix.
    float renderPeak(int frames) {
        auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
            alcGetProcAddress(engine::AudioEngineImpl::device(), "alcRenderSamplesSOFT"));
        std::vector<float> samples(size_t(frames) * 2);
        // Each call moves the mix on by exactly this many frames, so 4410 frames are 0.1 s of
        // sound at 44100 Hz.
        render(engine::AudioEngineImpl::device(), samples.data(), frames);
        float peak = 0;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        return peak;
    }
};

TEST_F(AudioLoopbackTest, PausedSoundRendersSilence) {
    const std::string path = audiotest::writeSound("loopback.wav", 2.0, 44100, 2);
    const int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    // Rendering before the source has started would give silence. The four renders below take 0.4
    // s in all, so the 2 s sound cannot run out by itself.
    ASSERT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == int(AudioEngine::AudioState::PLAYING); }));
    // 4410 frames hold 44 periods of the 440 Hz sine, so the block includes its crests, written at
    // 0.5.
    EXPECT_GT(renderPeak(4410), 0.1f);
    AudioEngine::pause(id);
    // Exact zero from the first block after the pause, so even a short fade-out would fail; the
    // second block shows that the silence lasts.
    EXPECT_EQ(renderPeak(4410), 0.0f);
    EXPECT_EQ(renderPeak(4410), 0.0f);
    AudioEngine::resume(id);
    EXPECT_GT(renderPeak(4410), 0.1f);
}

} // namespace
