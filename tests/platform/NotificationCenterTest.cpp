/*
 * Checks the delivery of named notifications to registered callbacks. addObserver returns a token,
 * postNotification has called the observers of that name by the time it returns, and
 * removeObserver takes the token back. Much of the testing is about the observer list changing
 * during a post, from a callback or from other threads. Apart from the default-center check, each
 * test has a center of its own, so no observers carry over.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, DeliversToObserversOfTheNameInRegistrationOrder) {
    NotificationCenter center;
    std::string calls;
    center.addObserver("SDK_CALLBACK_LOGIN", [&](const Notification&) { calls += "1"; });
    center.addObserver("SDK_CALLBACK_PAY", [&](const Notification&) { calls += "x"; });
    center.addObserver("SDK_CALLBACK_LOGIN", [&](const Notification&) { calls += "2"; });
    center.addObserver("SDK_CALLBACK_LOGIN", [&](const Notification&) { calls += "3"; });

    center.postNotification("SDK_CALLBACK_LOGIN");
    EXPECT_EQ(calls, "123");
    // A name without observers is no error, and nothing is called.
    center.postNotification("SDK_CALLBACK_INIT");
    EXPECT_EQ(calls, "123");
}

TEST(NotificationCenter, DeliversNameAndUserInfo) {
    NotificationCenter center;
    Notification received;
    center.addObserver("SDK_CALLBACK_INIT", [&](const Notification& n) { received = n; });
    center.postNotification("SDK_CALLBACK_INIT", {{"error", "0"}, {"msg", "ok"}});
    EXPECT_EQ(received.name, "SDK_CALLBACK_INIT");
    EXPECT_EQ(received.userInfo, (platform::UserInfo{{"error", "0"}, {"msg", "ok"}}));
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    NotificationCenter center;
    std::string calls;
    // Declared ahead of the callbacks because the first one captures both by reference; second
    // gets its token only after that callback is registered.
    NotificationCenter::ObserverToken second = 0, first = 0;
    first = center.addObserver("N", [&](const Notification&) {
        calls += "1";
        center.removeObserver(second);
        center.removeObserver(first); // itself: safe while it runs
    });
    second = center.addObserver("N", [&](const Notification&) { calls += "2"; });
    center.addObserver("N", [&](const Notification&) { calls += "3"; });

    // The first observer removes the second and itself, but the third is still reached: "13". The
    // next post finds only the third, which makes "133".
    center.postNotification("N");
    EXPECT_EQ(calls, "13");
    center.postNotification("N");
    EXPECT_EQ(calls, "133");
}

TEST(NotificationCenter, ObserverAddedDuringDeliveryWaitsForTheNextPost) {
    NotificationCenter center;
    std::string calls;
    center.addObserver("N", [&](const Notification&) {
        calls += "a";
        // True only on the first call. In the second post calls is already "aa" here, so no
        // further observer is added, and the one added earlier appends its "b".
        if (calls == "a") center.addObserver("N", [&](const Notification&) { calls += "b"; });
    });
    center.postNotification("N");
    EXPECT_EQ(calls, "a");
    center.postNotification("N");
    EXPECT_EQ(calls, "aab");
}

TEST(NotificationCenter, RefusesEmptyNamesAndObserversAndIgnoresUnknownTokens) {
    NotificationCenter center;
    // Token 0 means refused, and removing 0 does nothing, so a caller may hand back a refused
    // token unchecked.
    EXPECT_EQ(center.addObserver("", [](const Notification&) {}), 0u);
    EXPECT_EQ(center.addObserver("N", nullptr), 0u);
    center.removeObserver(0);
    center.removeObserver(12345);
    int calls = 0;
    // Shows that the center still works after the refusals: the count is 1 and the null observer
    // left nothing behind under "N".
    center.addObserver("N", [&](const Notification&) { ++calls; });
    center.postNotification("N");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AddRemoveAndPostFromManyThreads) {
    NotificationCenter center;
    // Atomic because posts from several threads can run this callback at the same time.
    std::atomic<int> permanentCalls{0};
    center.addObserver("N", [&](const Notification&) { ++permanentCalls; });

    constexpr int kThreads = 8, kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A short-lived observer per round keeps the list changing while other threads are
                // delivering from it.
                auto token = center.addObserver("N", [](const Notification&) {});
                center.postNotification("N", {{"round", std::to_string(i)}});
                center.removeObserver(token);
            }
        });
    }
    // The count is final only once every thread has finished posting.
    for (std::thread& t : threads) t.join();
    // Each post must reach the permanent observer exactly once, whatever is added or removed
    // meanwhile: 8 x 500 = 4000.
    EXPECT_EQ(permanentCalls.load(), kThreads * kRounds);
}

// Compares addresses, since equal contents would not prove that both calls give the same object.
TEST(NotificationCenter, DefaultCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
