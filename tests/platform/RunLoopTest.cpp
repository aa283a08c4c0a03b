#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::ManualClock;
using platform::RunLoop;

namespace {

struct ManualLoop {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RunLoop loop{clock};

    // Advances in small steps, turning the loop after each, as a steady 1 kHz tick would.
    int advance(double seconds, double step = 0.001) {
        int ran = 0;
        for (int64_t i = 0, n = std::llround(seconds / step); i < n; ++i) {
            clock->advance(step);
            ran += loop.runOnce();
        }
        return ran;
    }
};

} // namespace

TEST(RunLoop, PostsRunInOrderAndPostsFromTasksWaitForTheNextTurn) {
    ManualLoop m;
    std::string order;
    m.loop.post([&] { order += "a"; });
    m.loop.post([&] {
        order += "b";
        m.loop.post([&] { order += "d"; });
    });
    m.loop.post([&] { order += "c"; });
    EXPECT_EQ(m.loop.runOnce(), 3);
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(m.loop.runOnce(), 1);
    EXPECT_EQ(order, "abcd");
}

TEST(RunLoop, PostsFromEightThreadsAllRunOnTheLoopThreadInOrderPerThread) {
    constexpr int kThreads = 8, kPerThread = 10000;
    RunLoop loop;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::vector<std::vector<int>> seen(kThreads); // touched by the loop thread only
    int total = 0;
    bool allOnLoopThread = true;

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                loop.post([&, t, i] {
                    allOnLoopThread &= std::this_thread::get_id() == loopThread;
                    seen[t].push_back(i);
                    if (++total == kThreads * kPerThread) loop.stop();
                });
            }
        });
    }
    loop.run();
    for (std::thread& p : producers) p.join();

    EXPECT_TRUE(allOnLoopThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread)) << "thread " << t;
        for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST(RunLoop, DelayedPostRunsOnceTheClockReachesItsDeadline) {
    struct Case { double delay; double before; };
    for (Case c : {Case{0.5, 0.499}, Case{1.0, 0.999}, Case{0.0, 0.0}, Case{-1.0, 0.0}}) {
        ManualLoop m;
        int runs = 0;
        m.loop.postDelayed(c.delay, [&] { ++runs; });
        m.clock->advance(c.before);
        m.loop.runOnce();
        if (c.delay > 0) {
            EXPECT_EQ(runs, 0) << "delay " << c.delay << " ran early";
            m.clock->advance(std::max(c.delay - c.before, 0.0));
            m.loop.runOnce();
        }
        EXPECT_EQ(runs, 1) << "delay " << c.delay;
        m.advance(1.0);
        EXPECT_EQ(runs, 1) << "delay " << c.delay << " ran twice";
    }
}

TEST(RunLoop, InvalidatedDelayedPostNeverRuns) {
    ManualLoop m;
    int runs = 0;
    RunLoop::TimerId id = m.loop.postDelayed(0.1, [&] { ++runs; });
    m.loop.invalidateTimer(id);
    m.advance(0.2);
    EXPECT_EQ(runs, 0);
}

TEST(RunLoop, RepeatingTimerFiresPerPeriodUntilInvalidated) {
    ManualLoop m;
    std::vector<double> firings;
    RunLoop::TimerId id = m.loop.scheduleTimer(0.1, [&] { firings.push_back(m.clock->nowSeconds()); });
    ASSERT_NE(id, 0u);

    m.advance(0.5);
    ASSERT_EQ(firings.size(), 5u);
    for (size_t i = 0; i < firings.size(); ++i) EXPECT_NEAR(firings[i], 0.1 * (i + 1), 1e-9);

    // A stall fires once and keeps the phase: the next firing is at 1.0, not 0.95 + 0.1.
    m.clock->advance(0.45);
    m.loop.runOnce();
    EXPECT_EQ(firings.size(), 6u);
    m.advance(0.05);
    ASSERT_EQ(firings.size(), 7u);
    EXPECT_NEAR(firings.back(), 1.0, 1e-9);

    m.loop.invalidateTimer(id);
    m.advance(1.0);
    EXPECT_EQ(firings.size(), 7u);
}

TEST(RunLoop, RepeatingTimerCanInvalidateItselfFromItsCallback) {
    ManualLoop m;
    int firings = 0;
    RunLoop::TimerId id = 0;
    id = m.loop.scheduleTimer(0.1, [&] {
        if (++firings == 3) m.loop.invalidateTimer(id);
    });
    m.advance(0.3);
    EXPECT_EQ(firings, 3);
    m.clock->advance(5.0);
    m.loop.runOnce();
    m.advance(1.0);
    EXPECT_EQ(firings, 3);
}

TEST(RunLoop, TimerInvalidatedByAnEarlierCallbackOfTheSameTurnDoesNotFire) {
    ManualLoop m;
    std::string order;
    RunLoop::TimerId second = 0;
    m.loop.postDelayed(0.1, [&] { order += "1"; m.loop.invalidateTimer(second); });
    second = m.loop.postDelayed(0.1, [&] { order += "2"; });
    m.loop.postDelayed(0.05, [&] { order += "0"; });
    m.clock->advance(0.2);
    EXPECT_EQ(m.loop.runOnce(), 2);
    EXPECT_EQ(order, "01");
}

TEST(RunLoop, BadTimerArgumentsAreRefused) {
    ManualLoop m;
    EXPECT_EQ(m.loop.scheduleTimer(0, [] {}), 0u);
    EXPECT_EQ(m.loop.scheduleTimer(-1, [] {}), 0u);
    EXPECT_EQ(m.loop.postDelayed(1, nullptr), 0u);
    EXPECT_FALSE(m.loop.startFrameTimer(0, [](double) {}));
    EXPECT_FALSE(m.loop.setPreferredFramesPerSecond(-30));
}

TEST(RunLoop, FrameTimerGivesItsRatePerSimulatedSecondAndFollowsRateChanges) {
    ManualLoop m;
    std::vector<double> frames;
    ASSERT_TRUE(m.loop.startFrameTimer(60, [&](double t) { frames.push_back(t); }));

    m.advance(1.0);
    ASSERT_EQ(frames.size(), 60u);
    EXPECT_NEAR(frames.back(), 1.0, 1e-9);

    ASSERT_TRUE(m.loop.setPreferredFramesPerSecond(30));
    m.advance(1.0);
    EXPECT_EQ(frames.size(), 90u);

    ASSERT_TRUE(m.loop.setPreferredFramesPerSecond(120));
    m.advance(1.0, 0.0005);
    EXPECT_EQ(frames.size(), 210u);
}

TEST(RunLoop, FrameTimerSkipsFramesMissedInAStall) {
    ManualLoop m;
    int frames = 0;
    m.loop.startFrameTimer(60, [&](double) { ++frames; });
    m.clock->advance(0.5);
    EXPECT_EQ(m.loop.runOnce(), 1);
    EXPECT_EQ(m.loop.runOnce(), 0);
    m.advance(0.5);
    EXPECT_EQ(frames, 31); // the stalled frame, then 30 on the 60 Hz grid up to 1.0
}

TEST(RunLoop, FastFramesRunBackToBackWithoutTime) {
    ManualLoop m;
    m.loop.setFastFrames(true);
    int frames = 0;
    m.loop.startFrameTimer(60, [&](double) {
        if (++frames == 100) m.loop.stop();
    });
    m.loop.run(); // the manual clock never moves: only fast mode can reach 100 frames
    EXPECT_EQ(frames, 100);

    m.loop.setFastFrames(false);
    EXPECT_EQ(m.loop.runOnce(), 0);
    m.advance(1.0);
    EXPECT_EQ(frames, 160);
}

// Fast frames run on virtual time: one frame interval per frame, so a fast
// run sees the same frames and timers, in the same order, as a real-time run
// of the same frames, whatever the frames cost in wall time; and it sees them
// at their exact times.
TEST(RunLoop, FastFramesSeeWhatARealTimeRunSees) {
    struct Run {
        std::vector<std::string> events;
        std::vector<int64_t> times; // the loop clock at each event, ns
    };
    auto record = [](bool fast) {
        ManualLoop m;
        m.loop.setFastFrames(fast);
        Run run;
        int frames = 0;
        auto note = [&](std::string what) {
            run.events.push_back(std::move(what));
            run.times.push_back(m.loop.clock().now().count());
        };
        m.loop.postDelayed(2.0, [&] { note("2 s timer"); });
        m.loop.scheduleTimer(0.3, [&] { note("0.3 s timer"); });
        m.loop.startFrameTimer(60, [&](double t) {
            note("frame " + std::to_string(++frames));
            EXPECT_EQ(platform::Clock::fromSeconds(t).count(), run.times.back());
            if (frames == 150) m.loop.setPreferredFramesPerSecond(30);
            if (frames == 200) m.loop.stop();
        });
        if (fast) {
            m.loop.run(); // the manual clock never moves
        } else {
            while (frames < 200) m.advance(0.0005, 0.0005);
        }
        return run;
    };
    Run fast = record(true);
    Run real = record(false);
    EXPECT_EQ(fast.events, real.events);
    // 150 frames at 60 per second, then 50 at 30; the timers at their deadlines.
    int frame = 0, timer = 0;
    for (size_t i = 0; i < fast.events.size(); ++i) {
        int64_t expected = 0;
        if (fast.events[i] == "2 s timer") {
            expected = 2000000000;
        } else if (fast.events[i] == "0.3 s timer") {
            expected = int64_t(++timer) * 300000000;
        } else {
            ++frame;
            expected = frame <= 150 ? std::llround(frame * 1e9 / 60)
                                    : 2500000000 + std::llround((frame - 150) * 1e9 / 30);
        }
        EXPECT_EQ(fast.times[i], expected) << fast.events[i];
    }
    EXPECT_EQ(frame, 200);
    EXPECT_EQ(timer, 13); // up to 3.9 s; frame 200 is at 4.1667 s
}

// While the real-time hold is raised, virtual time advances no faster than
// the wall clock from the moment it was raised.
TEST(RunLoop, RealTimeHoldKeepsFastFramesToTheWallClock) {
    ManualLoop m;
    m.loop.setFastFrames(true);
    int frames = 0;
    m.loop.startFrameTimer(60, [&](double) { ++frames; });
    for (int i = 0; i < 10; ++i) m.loop.runOnce();
    ASSERT_EQ(frames, 10); // back to back: the wall clock did not move

    std::optional<platform::RealTimeHold> hold(m.loop);
    EXPECT_EQ(m.loop.realTimeHoldCount(), 1);
    for (int i = 0; i < 10; ++i) m.loop.runOnce();
    EXPECT_EQ(frames, 10);
    // 0.1 s of wall time lets 6 frames (1/60 s each) through, no more.
    m.clock->advance(0.1);
    for (int i = 0; i < 20; ++i) m.loop.runOnce();
    EXPECT_EQ(frames, 16);
    {
        platform::RealTimeHold second(m.loop); // nested: still held from the first raise
        m.clock->advance(0.05);
        for (int i = 0; i < 20; ++i) m.loop.runOnce();
        EXPECT_EQ(frames, 19);
    }
    EXPECT_EQ(m.loop.realTimeHoldCount(), 1);
    hold.reset();
    EXPECT_EQ(m.loop.realTimeHoldCount(), 0);
    for (int i = 0; i < 10; ++i) m.loop.runOnce();
    EXPECT_EQ(frames, 29);
    // Lowering more often than raising is refused.
    m.loop.lowerRealTimeHold();
    EXPECT_EQ(m.loop.realTimeHoldCount(), 0);
}

// Inside fast frames the clock is read as the frame's virtual time plus the
// wall time spent in the frame so far: a loop waiting for 400 ms ends, the
// next frame starts at that reading, a timer due meanwhile fires at it, and
// frames then go on one interval apart on the same grid. Readings never go
// back, and the loop's own time is never behind a reading.
TEST(RunLoop, FastFrameReadingsAddTheWallTimeSpentInTheFrame) {
    ManualLoop m;
    m.loop.setFastFrames(true);
    std::shared_ptr<platform::LoopClock> clock = m.loop.sharedLoopClock();
    std::vector<int64_t> frames;
    std::vector<int64_t> timers;
    int64_t waitEnd = 0;
    m.loop.postDelayed(0.1, [&] { timers.push_back(clock->read().count()); });
    m.loop.startFrameTimer(60, [&](double t) {
        frames.push_back(platform::Clock::fromSeconds(t).count());
        const int64_t start = clock->read().count();
        EXPECT_EQ(start, frames.back()); // no wall time spent yet
        if (frames.size() == 3) {
            int64_t last = start;
            // A loop on performance.now: each pass costs 1 ms of wall time.
            while (clock->read().count() - start < 400000000) {
                m.clock->advance(0.001);
                const int64_t now = clock->read().count();
                EXPECT_GE(now, last);
                last = now;
            }
            waitEnd = last;
        }
        if (frames.size() == 6) m.loop.stop();
    });
    m.loop.run();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[2], 50000000);
    EXPECT_EQ(waitEnd, frames[2] + 400000000);
    EXPECT_EQ(frames[3], waitEnd);
    EXPECT_EQ(timers, std::vector<int64_t>{waitEnd}); // due at 100 ms, run at the reading
    // Back on the 60 Hz grid (450 ms is its 27th point, taken by that frame).
    EXPECT_EQ(frames[4], std::llround(28 * 1e9 / 60));
    EXPECT_EQ(frames[5], std::llround(29 * 1e9 / 60));
}

// Work that started the frames after reading the clock (an engine's start):
// the first frame comes one interval after the reading, not after the start
// of the turn; in real time the loop's time is the reading already.
TEST(RunLoop, CatchingUpWithTheReadingAnchorsTheFramesThere) {
    const int64_t interval = std::llround(1e9 / 60);
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "real time");
        ManualLoop m;
        m.loop.setFastFrames(fast);
        std::vector<int64_t> frames;
        m.loop.post([&] {
            m.clock->advance(0.3); // 300 ms of wall time spent in the turn
            m.loop.sharedLoopClock()->read();
            m.loop.catchUpWithReading();
            m.loop.startFrameTimer(60, [&](double t) { frames.push_back(platform::Clock::fromSeconds(t).count()); });
        });
        m.loop.runOnce();
        if (!fast) m.clock->advance(double(interval) * 1e-9);
        m.loop.runOnce();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0], 300000000 + interval);
    }
}

// A real-time hold leaves a loop on its wall clock alone.
TEST(RunLoop, RealTimeHoldDoesNotSlowARealTimeLoop) {
    ManualLoop m;
    int frames = 0;
    m.loop.startFrameTimer(60, [&](double) { ++frames; });
    platform::RealTimeHold hold(m.loop);
    m.advance(1.0);
    EXPECT_EQ(frames, 60);
}

TEST(RunLoop, FrameTimerStopsAndCanStopItselfFromItsCallback) {
    ManualLoop m;
    int frames = 0;
    m.loop.startFrameTimer(60, [&](double) {
        if (++frames == 10) m.loop.stopFrameTimer();
    });
    m.advance(1.0);
    EXPECT_EQ(frames, 10);
}

// Runs loop->run() on a thread of its own (the loop thread); true when it
// returned within `bound`. A run that never returns fails the test there
// instead of hanging it: the thread and the loop are then left behind.
bool runReturnsWithin(RunLoop* loop, std::chrono::milliseconds bound) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread runner([loop, ended] {
        loop->run();
        ended->set_value();
    });
    if (done.wait_for(bound) != std::future_status::ready) {
        runner.detach();
        return false;
    }
    runner.join();
    return true;
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
    auto* loop = new RunLoop;
    std::thread stopper;
    // Started from inside run(), so the stop lands while the loop is waiting.
    loop->post([&] {
        stopper = std::thread([loop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            loop->stop();
        });
    });
    bool ended = runReturnsWithin(loop, std::chrono::seconds(10));
    stopper.join();
    ASSERT_TRUE(ended) << "a stop from another thread did not end run()";

    // A stop made before run() is not lost: the next run() ends at once.
    std::thread early([loop] { loop->stop(); });
    early.join();
    ASSERT_TRUE(runReturnsWithin(loop, std::chrono::seconds(10))) << "a stop made before run() was lost";
    delete loop;
}

TEST(RunLoop, PostFromAnotherThreadWakesAWaitingTurn) {
    RunLoop loop;
    int runs = 0;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] { ++runs; });
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop.runOnce(30), 1);
    poster.join();
    EXPECT_EQ(runs, 1);
    // Woken by the post, not by the end of the 30 s wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST(RunLoop, RealClockTurnSleepsUntilTheTimerIsDue) {
    RunLoop loop;
    int runs = 0;
    loop.postDelayed(0.02, [&] { ++runs; });
    EXPECT_EQ(loop.runOnce(30), 1);
    EXPECT_EQ(runs, 1);
}

TEST(RunLoop, WorkerJobsRunOffTheLoopThreadAndReportBackThroughIt) {
    constexpr int kJobs = 200;
    RunLoop loop;
    const std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<int> offLoopThread{0};
    int results = 0;
    long sum = 0;
    {
        platform::WorkerQueue workers(4);
        for (int i = 0; i < kJobs; ++i) {
            workers.post([&, i] {
                if (std::this_thread::get_id() != loopThread) ++offLoopThread;
                loop.post([&, i] {
                    sum += i;
                    if (++results == kJobs) loop.stop();
                });
            });
        }
        loop.run();
    }
    EXPECT_EQ(offLoopThread.load(), kJobs);
    EXPECT_EQ(sum, long(kJobs) * (kJobs - 1) / 2);
}
