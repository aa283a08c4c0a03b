#include "engine/foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Scheduler;
constexpr uint32_t kForever = Scheduler::REPEAT_FOREVER;

class SchedulerTest : public ::testing::Test {
protected:
    // Schedules a timer that records the dt of each firing into `fired`.
    void scheduleRecorder(void* target, const std::string& key, float interval, uint32_t repeat,
                          float delay, std::vector<float>* fired) {
        scheduler.schedule([fired](float dt) { fired->push_back(dt); }, target, interval, repeat,
                           delay, false, key);
    }

    Scheduler scheduler;
    int targetA = 0;
    int targetB = 0;
};

TEST_F(SchedulerTest, FiringTable) {
    struct Case {
        const char* name;
        float interval;
        uint32_t repeat;
        float delay;
        std::vector<float> dts;
        std::vector<float> fired;
        bool stillScheduled;
    };
    const Case cases[] = {
        {"first update only starts the clock", 1, kForever, 0, {5}, {}, true},
        {"dt 2.5 fires twice with 1, leaving 0.5", 1, kForever, 0, {0, 2.5f, 0.5f}, {1, 1, 1}, true},
        {"repeat 0 fires once", 1, 0, 0, {0, 1, 1, 1}, {1}, false},
        {"repeat 2 fires three times", 1, 2, 0, {0, 1, 1, 1, 1, 1}, {1, 1, 1}, false},
        {"repeat 2 inside one long update", 1, 2, 0, {0, 10}, {1, 1, 1}, false},
        {"delay 2 fires with 2, then every second", 1, kForever, 2, {0, 1, 1, 1, 1}, {2, 1, 1}, true},
        {"the delayed firing counts as a repeat", 1, 1, 2, {0, 3, 5}, {2, 1}, false},
        {"delay with repeat 0 fires once", 1, 0, 2, {0, 5, 5}, {2}, false},
        {"interval 0 fires once per update with the elapsed time", 0, kForever, 0,
         {0, 0.25f, 0.5f, 3}, {0.25f, 0.5f, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler local;
        std::vector<float> fired;
        local.schedule([&fired](float dt) { fired.push_back(dt); }, &targetA, c.interval, c.repeat,
                       c.delay, false, "timer");
        for (float dt : c.dts) local.update(dt);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(local.isScheduled("timer", &targetA), c.stillScheduled);
        EXPECT_EQ(local.getTargetCount(), c.stillScheduled ? 1u : 0u);
    }
}

TEST_F(SchedulerTest, SchedulingAnExistingKeyOnlyChangesTheInterval) {
    std::vector<float> first, second;
    scheduleRecorder(&targetA, "k", 1, kForever, 0, &first);
    scheduler.update(0);
    scheduler.update(0.5f); // the clock keeps this half second
    scheduleRecorder(&targetA, "k", 0.25f, 0, 5, &second);

    scheduler.update(0.5f);
    // Old callback, no delay, forever, elapsed 1.0 at the new interval 0.25.
    EXPECT_EQ(first, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_TRUE(second.empty());
    scheduler.update(1);
    EXPECT_EQ(first.size(), 8u);
    EXPECT_TRUE(scheduler.isScheduled("k", &targetA));
}

TEST_F(SchedulerTest, EmptyKeyIsIgnoredByUnscheduleButEndsByRepeatCount) {
    std::vector<float> forever, counted;
    scheduleRecorder(&targetA, "", 1, kForever, 0, &forever);
    scheduleRecorder(&targetB, "", 1, 1, 0, &counted);
    scheduler.update(0);

    scheduler.unschedule("", &targetA);
    scheduler.unschedule("", &targetB);
    scheduler.update(5);
    EXPECT_EQ(forever.size(), 5u);
    EXPECT_EQ(counted.size(), 2u);
    EXPECT_EQ(scheduler.getTargetCount(), 1u) << "the counted timer removed itself";

    scheduler.unscheduleAllForTarget(&targetA);
    scheduler.update(5);
    EXPECT_EQ(forever.size(), 5u);
    EXPECT_EQ(scheduler.getTargetCount(), 0u);
}

TEST_F(SchedulerTest, CallbackThatUnschedulesItselfIsNotCalledAgain) {
    std::vector<float> self, next;
    auto label = std::make_shared<std::string>("self");
    // The lambda's captures live in the timer: reading them after the
    // unschedule shows (under ASan) that the timer outlives its removal.
    scheduler.scheduleForever(
        [this, label, &self](float dt) {
            scheduler.unschedule(*label, &targetA);
            self.push_back(dt + float(label->size() - 4));
        },
        &targetA, 1, false, "self");
    scheduleRecorder(&targetA, "next", 1, kForever, 0, &next);
    scheduler.update(0);

    scheduler.update(2.5f);
    EXPECT_EQ(self, (std::vector<float>{1}));
    EXPECT_EQ(next, (std::vector<float>{1, 1})) << "the next timer of the target still runs";
    EXPECT_FALSE(scheduler.isScheduled("self", &targetA));
    EXPECT_EQ(label.use_count(), 1) << "the removed timer was released";

    scheduler.update(1);
    EXPECT_EQ(self.size(), 1u);
    EXPECT_EQ(next.size(), 3u);
}

TEST_F(SchedulerTest, UnschedulingAnEarlierTimerDoesNotSkipTheNextOne) {
    std::vector<float> first, last;
    scheduleRecorder(&targetA, "first", 1, kForever, 0, &first);
    scheduler.scheduleForever([this](float) { scheduler.unschedule("first", &targetA); }, &targetA,
                              1, false, "middle");
    scheduleRecorder(&targetA, "last", 1, kForever, 0, &last);
    scheduler.update(0);

    scheduler.update(1);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(last.size(), 1u) << "the timer that moved into the gap ran in the same pass";
    scheduler.update(1);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(last.size(), 2u);
}

TEST_F(SchedulerTest, UnscheduleAllForTargetFromItsOwnCallback) {
    int targetC = 0;
    std::vector<float> killer, sibling, before, after;
    scheduleRecorder(&targetB, "before", 1, kForever, 0, &before);
    scheduler.scheduleForever(
        [this, &killer](float dt) {
            killer.push_back(dt);
            scheduler.unscheduleAllForTarget(&targetA);
        },
        &targetA, 1, false, "killer");
    scheduleRecorder(&targetA, "sibling", 1, kForever, 0, &sibling);
    scheduleRecorder(&targetC, "after", 1, kForever, 0, &after);
    scheduler.update(0);
    ASSERT_EQ(scheduler.getTargetCount(), 3u);

    scheduler.update(3);
    EXPECT_EQ(killer, (std::vector<float>{1}));
    EXPECT_TRUE(sibling.empty());
    EXPECT_EQ(before.size(), 3u);
    EXPECT_EQ(after.size(), 3u) << "targets after the removed one still run";
    EXPECT_EQ(scheduler.getTargetCount(), 2u) << "the emptied target's entry was removed";

    // A target that was removed starts afresh: its paused flag is taken again.
    std::vector<float> paused;
    scheduler.schedule([&paused](float dt) { paused.push_back(dt); }, &targetA, 1, kForever, 0,
                       true, "paused");
    scheduler.update(0);
    scheduler.update(2);
    EXPECT_TRUE(paused.empty());
}

TEST_F(SchedulerTest, UnscheduleAllFromACallbackStopsEveryTarget) {
    std::vector<float> a, b;
    scheduler.scheduleForever([this, &a](float dt) { a.push_back(dt); scheduler.unscheduleAll(); },
                              &targetA, 1, false, "all");
    scheduleRecorder(&targetB, "b", 1, kForever, 0, &b);
    scheduler.update(0);
    scheduler.update(2);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(scheduler.getTargetCount(), 0u);
}

TEST_F(SchedulerTest, QueuedFunctionsRunAfterTheTimers) {
    std::vector<std::string> order;
    scheduler.scheduleForever([&order](float) { order.push_back("timer"); }, &targetA, 0, false, "t");
    scheduler.update(0);
    order.clear();

    scheduler.performFunctionInEngineThread([&] {
        order.push_back("first");
        scheduler.performFunctionInEngineThread([&order] { order.push_back("queued while running"); });
    });
    scheduler.performFunctionInEngineThread([&order] { order.push_back("second"); });
    scheduler.update(1);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "first", "second"}));

    scheduler.update(1);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "first", "second", "timer",
                                               "queued while running"}));
}

TEST_F(SchedulerTest, RemoveAllFunctionsToBePerformed) {
    int ran = 0;
    scheduler.performFunctionInEngineThread([&ran] { ran++; });
    scheduler.removeAllFunctionsToBePerformed();
    scheduler.update(0);
    EXPECT_EQ(ran, 0);
}

TEST_F(SchedulerTest, FunctionsFromManyThreadsRunInOrderOnTheEngineThread) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    const std::thread::id engineThread = std::this_thread::get_id();

    // Touched only by queued functions, so only on the engine thread.
    std::vector<std::vector<int>> seen(kThreads);
    int offThread = 0;
    std::atomic<int> producersDone{0};

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                scheduler.performFunctionInEngineThread([&, t, i] {
                    if (std::this_thread::get_id() != engineThread) offThread++;
                    seen[t].push_back(i);
                });
            }
            producersDone++;
        });
    }
    while (producersDone.load() < kThreads) {
        scheduler.update(0.016f);
    }
    for (auto& producer : producers) producer.join();
    scheduler.update(0.016f);

    EXPECT_EQ(offThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(seen[t].size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(seen[t][i], i);
        }
    }
}

} // namespace
