// Script callbacks handed to jsb.AudioEngine give their roots back once they
// have run, or at once when the call they came with fails.

#include "FrameTestFixture.h"

#include "engine/audio/AudioEngine.h"
#include "engine/bindings/audio/jsb_audioengine_auto.h"
#include "engine/bindings/core/ScriptCallback.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "tests/support/Spawn.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace {

// 0.05 s of a mono 16-bit sine at 22,050 Hz.
std::string writeShortWav() {
    // The rate divided by 20 is integer division, so there are 1,102 frames and 2,204 data bytes.
    const std::string path = testsupport::tempPath("root-count.wav");
    const uint32_t rate = 22050, frames = rate / 20, dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    // Integers go out in the host's byte order, which is the order WAV uses on a little-endian
    // machine.
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size counts what follows it: 36 header bytes plus the data, here 2,240 for a file
    // of 2,248 bytes.
    out.write("RIFF", 4), u32(36 + dataBytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
        u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440 * i / rate))));
    return path;
}

class AudioRootTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        scheduler = std::make_shared<engine::Scheduler>();
        // The fixture keeps its own handle on the scheduler, because the tests drive it by calling
        // update() in their wait loops.
        engine::setEngineScheduler(scheduler);
        ASSERT_TRUE(register_all_audioengine_auto(engine->getGlobalObject()));
    }
    void TearDown() override {
        // The audio engine ends while its scheduler and the script engine are still there; the
        // base fixture is torn down last.
        engine::AudioEngine::end();
        engine::setEngineScheduler(nullptr);
        FrameTest::TearDown();
    }
    std::shared_ptr<engine::Scheduler> scheduler;
};

TEST_F(AudioRootTest, ThousandPlaysWithFinishCallbacksLeaveNoRoots) {
    const std::string path = writeShortWav();
    eval("var finished = 0, played = 0; var path = '" + path + "';");
    // The counters restart after the setup, so the final comparison covers only what the plays and
    // their callbacks root.
    framespy::reset();
    // 1,000 plays in batches; the plays past the 24 live instances are
    // refused, and their callbacks' conversion of id -1 finds no record.
    for (int batch = 0; batch < 40; ++batch) {
        eval("for (var i = 0; i < 25; ++i) { var id = jsb.AudioEngine.play2d(path);"
             "  if (id >= 0) ++played; jsb.AudioEngine.setFinishCallback(id, function () { ++finished; }); }");
        // The wait is bounded: after 5 s the loop just ends, and a batch that has not finished
        // shows up in the totals below.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (engine::AudioEngine::getPlayingAudioCount() > 0 && std::chrono::steady_clock::now() < end) {
            scheduler->update(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Each batch gets 24 of its 25 plays accepted, and 40 * 24 is 960.
    EXPECT_EQ(display("played"), "960");
    EXPECT_EQ(display("finished"), "960");
    // Collection comes before the drain, so unroots it defers are carried out before the counts
    // are compared.
    collectGarbage();
    jsb::ScriptCallback::drainDeferredUnroots();
    EXPECT_EQ(framespy::counts().protect, framespy::counts().unprotect);
}

TEST_F(AudioRootTest, PreloadCallbacksGiveTheirRootsBackOnceCalled) {
    const std::string path = writeShortWav();
    eval("var answers = [];");
    framespy::reset();
    eval("jsb.AudioEngine.preload('" + path + "', function (ok) { answers.push(ok); });"
         "jsb.AudioEngine.preload('" + path + ".missing', function (ok) { answers.push(ok); });");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (display("answers.length") != "2" && std::chrono::steady_clock::now() < end) {
        scheduler->update(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Answers are listed in order of arrival: the missing file, asked for second, answers first.
    EXPECT_EQ(display("answers.join()"), "false,true");
    collectGarbage();
    jsb::ScriptCallback::drainDeferredUnroots();
    EXPECT_EQ(framespy::counts().protect, framespy::counts().unprotect);
}

} // namespace
