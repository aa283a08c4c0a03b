// The facade and the back end on OpenAL Soft's null device: admission rules,
// finish callbacks, preload answers, end, uncache, seeking and sources.

#include "tests/audio/AudioTestSupport.h"

#include "engine/audio/AudioPlayer.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <AL/alext.h>
#include <dlfcn.h>

#include <cmath>
#include <limits>

using engine::AudioEngine;
using engine::AudioProfile;

namespace {

class AudioEngineTest : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        shortSound = audiotest::writeSound("short.wav", 0.2, 44100, 1);
        longSound = audiotest::writeSound("long.wav", 3.0, 44100, 1);
    }

    // Plays until the back end reports the source started.
    int playStarted(const std::string& path, bool loop = false) {
        const int id = AudioEngine::play2d(path, loop);
        if (id < 0) return id;
        pumpUntil([id] { return AudioEngine::getState(id) == int(AudioEngine::AudioState::PLAYING); });
        return id;
    }

    std::string shortSound;
    std::string longSound;
};

TEST_F(AudioEngineTest, GlobalInstanceLimit) {
    struct Case {
        int limit;
        bool accepted;
        int plays;
    };
    const Case cases[] = {{0, false, 24}, {1, true, 1}, {24, true, 24}, {25, false, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        AudioEngine::setMaxAudioInstance(24);
        EXPECT_EQ(AudioEngine::setMaxAudioInstance(c.limit), c.accepted);
        int played = 0;
        for (int i = 0; i < 25; ++i) played += AudioEngine::play2d(longSound) >= 0;
        EXPECT_EQ(played, c.plays);
        AudioEngine::stopAll();
    }
}

TEST_F(AudioEngineTest, ProfileLimitAndMinimumDelay) {
    AudioProfile limited;
    limited.name = "limited";
    limited.maxInstances = 2;
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &limited), 0);
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &limited), 0);
    EXPECT_EQ(AudioEngine::play2d(longSound, false, 1, &limited), -1);
    // A second object with the same name is the same group, with its rules.
    AudioProfile same;
    same.name = "limited";
    same.maxInstances = 3;
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &same), 0);
    EXPECT_EQ(AudioEngine::getProfile("limited")->maxInstances, 3u);
    EXPECT_EQ(AudioEngine::getProfile("never-used"), nullptr);

    struct Step {
        double after;
        bool accepted;
    };
    AudioProfile delayed;
    delayed.name = "delayed";
    delayed.minDelay = 0.5;
    const Step steps[] = {{0.0, true}, {0.3, false}, {0.3, true}};  // +0.3 s, then +0.6 s
    for (const Step& step : steps) {
        clock->advance(step.after);
        EXPECT_EQ(AudioEngine::play2d(longSound, false, 1, &delayed) >= 0, step.accepted) << step.after;
    }
    AudioProfile tiny;
    tiny.name = "tiny";
    tiny.minDelay = 0.0001;  // no rule at all
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &tiny), 0);
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &tiny), 0);
}

// A time of day set back does not lock a group out: run under the shim that
// steps the time of day back at every reading (test_audio_time_of_day), the
// second play, 80 ms after the first, is still accepted; on the time of day
// the rule would see it come before the first and refuse it.
TEST_F(AudioEngineTest, DelayRuleUsesTheMonotonicClock) {
    if (!dlsym(RTLD_DEFAULT, "time_of_day_back_shim")) {
        GTEST_SKIP() << "runs as test_audio_time_of_day, under the time-of-day shim";
    }
    const auto first = std::chrono::system_clock::now();
    ASSERT_LT(std::chrono::system_clock::now(), first) << "the time of day does not step back";
    // OpenAL Soft's null device paces its mixer by the time of day, which
    // would never come: the loopback device has no mixer of its own.
    engine::AudioEngineImpl::DeviceChoice loopback;
    loopback.open = [] {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        return open ? open(nullptr) : nullptr;
    };
    loopback.contextAttributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                  ALC_FREQUENCY, 44100};
    engine::AudioEngineImpl::setDeviceChoice(loopback);
    struct Restore {
        ~Restore() {
            AudioEngine::end();
            engine::AudioEngineImpl::setDeviceChoice({});
        }
    } restore;
    AudioEngine::setClock(nullptr);
    AudioProfile delayed;
    delayed.name = "steady";
    delayed.minDelay = 0.05;
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &delayed), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_GE(AudioEngine::play2d(longSound, false, 1, &delayed), 0);
    // And a play too soon is still refused on that clock.
    EXPECT_EQ(AudioEngine::play2d(longSound, false, 1, &delayed), -1);
}

TEST_F(AudioEngineTest, DefaultGroupOnlyAfterGetDefaultProfile) {
    const int before = AudioEngine::play2d(longSound);
    EXPECT_EQ(AudioEngine::getProfile(before), nullptr);
    AudioProfile* byDefault = AudioEngine::getDefaultProfile();
    ASSERT_NE(byDefault, nullptr);
    byDefault->maxInstances = 1;
    const int first = AudioEngine::play2d(longSound);
    EXPECT_EQ(AudioEngine::getProfile(first), byDefault);
    EXPECT_EQ(AudioEngine::play2d(longSound, false, 1, byDefault), -1);
    AudioEngine::stop(first);
    byDefault->maxInstances = 0;
    // The default group outlives end: its profile stays usable.
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getDefaultProfile(), byDefault);
    EXPECT_EQ(byDefault->maxInstances, 0u);
}

TEST_F(AudioEngineTest, FinishCallbackOnceAfterTheRecordIsGone) {
    std::vector<std::pair<int, std::string>> calls;
    int stateInside = 99;
    const int id = AudioEngine::play2d(shortSound);
    ASSERT_EQ(id, 0);
    AudioEngine::setFinishCallback(id, [&](int audioID, const std::string& path) {
        calls.emplace_back(audioID, path);
        stateInside = AudioEngine::getState(audioID);
    });
    ASSERT_TRUE(pumpUntil([&] { return !calls.empty(); }));
    pumpFor(0.3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, id);
    EXPECT_EQ(calls[0].second, shortSound);
    EXPECT_EQ(stateInside, -1);
    // The timer goes with the last player and comes back with the next play.
    EXPECT_FALSE(impl()->isUpdateScheduled());
    AudioEngine::play2d(shortSound);
    EXPECT_TRUE(impl()->isUpdateScheduled());
}

TEST_F(AudioEngineTest, NoFinishCallbackAfterStopOrForALoop) {
    int calls = 0;
    const int stopped = playStarted(shortSound);
    const int looped = playStarted(shortSound, true);
    AudioEngine::setFinishCallback(stopped, [&](int, const std::string&) { ++calls; });
    AudioEngine::setFinishCallback(looped, [&](int, const std::string&) { ++calls; });
    AudioEngine::stop(stopped);
    EXPECT_EQ(AudioEngine::getState(stopped), -1);
    pumpFor(0.6);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(AudioEngine::getState(looped), int(AudioEngine::AudioState::PLAYING));
}

// A finish callback may end the engine (deleting the back end that runs
// it) and start it again.
TEST_F(AudioEngineTest, FinishCallbackMayEndTheEngine) {
    int afterEnd = -2;
    const int id = AudioEngine::play2d(shortSound);
    AudioEngine::play2d(longSound);
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) {
        AudioEngine::end();
        afterEnd = AudioEngine::play2d(shortSound);
    });
    ASSERT_TRUE(pumpUntil([&] { return afterEnd != -2; }));
    EXPECT_EQ(afterEnd, 0);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 1);
    EXPECT_TRUE(pumpUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }));
}

TEST_F(AudioEngineTest, PreloadAnswersFalseOnceWhenDisabledOrMissing) {
    int answers = 0;
    bool last = true;
    AudioEngine::setEnabled(false);
    AudioEngine::preload(shortSound, [&](bool ok) { ++answers, last = ok; });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(last);
    AudioEngine::setEnabled(true);
    AudioEngine::preload(testsupport::tempPath("missing.wav"), [&](bool ok) { ++answers, last = ok; });
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(last);
    EXPECT_EQ(impl()->cacheOf(testsupport::tempPath("missing.wav")), nullptr);
    pumpFor(0.1);
    EXPECT_EQ(answers, 2);
}

TEST_F(AudioEngineTest, EndWithQueuedPreloadsReturnsAtOnce) {
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        paths.push_back(audiotest::writeSound("queued" + std::to_string(i) + ".wav", 5.0, 44100, 2));
    }
    for (const std::string& path : paths) AudioEngine::preload(path, [](bool) {});
    const auto start = std::chrono::steady_clock::now();
    AudioEngine::end();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A fresh back end counts its ids from 0 again.
    EXPECT_EQ(AudioEngine::play2d(shortSound), 0);
    EXPECT_EQ(AudioEngine::play2d(shortSound), 1);
}

TEST_F(AudioEngineTest, UncacheFromAFinishCallbackThatPlaysTheSamePath) {
    const int first = playStarted(shortSound);
    const int other = AudioEngine::play2d(longSound);
    int replayed = -1;
    AudioEngine::setFinishCallback(first, [&](int, const std::string&) {
        replayed = AudioEngine::play2d(longSound);
    });
    // The short sound ends while the long one is being uncached: its
    // callback plays the long path again from the nested update.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    AudioEngine::uncache(longSound);
    EXPECT_GE(replayed, 0);
    EXPECT_EQ(AudioEngine::getState(other), -1);
    EXPECT_EQ(AudioEngine::getState(replayed), -1);
    EXPECT_EQ(impl()->cacheOf(longSound), nullptr);
    EXPECT_GE(playStarted(longSound), 0);
}

TEST_F(AudioEngineTest, SetCurrentTimeTable) {
    const std::string streamed = audiotest::writeSound("streamed.wav", 1.5, 192000, 2);
    for (const std::string& path : {longSound, streamed}) {
        SCOPED_TRACE(path);
        const int id = playStarted(path);
        ASSERT_GE(id, 0);
        const float duration = AudioEngine::getDuration(id);
        ASSERT_GT(duration, 1.0f);
        struct Case {
            float seconds;
            bool accepted;
        };
        const Case cases[] = {{-1.0f, false},
                              {std::numeric_limits<float>::quiet_NaN(), false},
                              {duration, false},
                              {duration - 0.01f, true}};
        for (const Case& c : cases) EXPECT_EQ(AudioEngine::setCurrentTime(id, c.seconds), c.accepted) << c.seconds;
        AudioEngine::stop(id);
    }
}

TEST_F(AudioEngineTest, TwentyFourSourcesThenRefusalAndReuseInFreeOrder) {
    std::vector<int> ids;
    for (int i = 0; i < 24; ++i) ids.push_back(AudioEngine::play2d(longSound));
    EXPECT_EQ(impl()->freeSources().size(), 0u);
    EXPECT_EQ(impl()->play2d(longSound, false, 1.0f), -1);
    const ALuint freedFirst = impl()->sourceOf(ids[7]);
    const ALuint freedSecond = impl()->sourceOf(ids[3]);
    AudioEngine::stop(ids[7]);
    AudioEngine::stop(ids[3]);
    EXPECT_EQ(impl()->sourceOf(AudioEngine::play2d(longSound)), freedFirst);
    EXPECT_EQ(impl()->sourceOf(AudioEngine::play2d(longSound)), freedSecond);
}

TEST_F(AudioEngineTest, FailedCacheRetiresItsPlayerWithoutCallback) {
    const std::string bad = audiotest::writeSound("bad.wav", 0.5, 44100, 3);
    int calls = 0;
    const int id = AudioEngine::play2d(bad);
    ASSERT_GE(id, 0);
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    EXPECT_TRUE(pumpUntil([id] { return AudioEngine::getState(id) == -1; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(impl()->freeSources().size(), 24u);
}

// A stream that starves (its thread stalls past the 0.3 s queued) stops
// early; it is refilled and played on, and only its real end calls back.
TEST_F(AudioEngineTest, StarvedStreamResumesWithoutFinishing) {
    const std::string streamed = audiotest::writeSound("starve.wav", 1.5, 192000, 2);
    std::atomic<bool> stalled{false};
    engine::AudioPlayer::setStreamingHook([&stalled] {
        if (!stalled.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    });
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    const int id = AudioEngine::play2d(streamed);
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { ++calls; });
    EXPECT_TRUE(pumpUntil([&] { return calls > 0; }, 6.0));
    engine::AudioPlayer::setStreamingHook(nullptr);
    EXPECT_TRUE(stalled);
    EXPECT_EQ(calls, 1);
    // The whole sound played: its length plus the stall, not cut at 0.3 s.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(AudioEngineTest, InterruptionHoldsTheSourceOffset) {
    const int id = playStarted(longSound);
    ASSERT_GE(id, 0);
    const ALuint source = impl()->sourceOf(id);
    ALCcontext* context = alcGetCurrentContext();
    // Reads through the context even while the session has detached it.
    auto offset = [source, context] {
        ALCcontext* current = alcGetCurrentContext();
        alcMakeContextCurrent(context);
        ALint frames = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &frames);
        alcMakeContextCurrent(current);
        return frames;
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Not active: the interruption silences the output at once.
    center.postNotification(platform::kApplicationWillResignActiveNotification);
    engine::AudioEngineImpl::interruptionBegan();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    const ALint held = offset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(offset(), held);
    // Ended while inactive: the output comes back when the application does.
    engine::AudioEngineImpl::interruptionEnded();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(offset(), held);
    center.postNotification(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(alcGetCurrentContext(), context);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(offset(), held);
}

} // namespace

namespace {

// Plays, stops and uncaches at random over good, streamed and failing files
// while loads, streams and OpenAL's threads run (for ThreadSanitizer runs).
TEST_F(AudioEngineTest, PlayStopUncacheStorm) {
    const std::string files[] = {
        shortSound,
        audiotest::writeSound("storm-stream.wav", 1.5, 192000, 2),
        audiotest::writeSound("storm-bad.wav", 0.2, 44100, 3),
        testsupport::tempPath("storm-missing.wav"),
    };
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::vector<int> ids;
    for (int round = 0; round < 300; ++round) {
        const std::string& path = files[next() % 4];
        switch (next() % 4) {
        case 0:
        case 1:
            ids.push_back(AudioEngine::play2d(path, next() % 2 == 0));
            break;
        case 2:
            if (!ids.empty()) AudioEngine::stop(ids[next() % ids.size()]);
            break;
        case 3:
            AudioEngine::uncache(path);
            break;
        }
        if (round % 10 == 0) scheduler->update(0.05f);
        if (round % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(impl()->freeSources().size(), 24u);
}

} // namespace
