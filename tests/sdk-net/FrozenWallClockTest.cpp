// With gettimeofday frozen by a preloaded library (as the speed overlay's
// clock hook may bend it), run-loop timers, animations and an HTTP time-out
// still fire on time: they run on the monotonic clock. The test builds the
// library, runs its own child case under it, and starts the child's peers
// without it. Skipped under ASan, whose runtime refuses a preloaded library.

#include "platform/runloop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "sdk/net/SdkRequest.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/HttpClient.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

double monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

TEST(FrozenWallClock, TimersAnimationsAndTimeOutsKeepTime) {
    if (kAsan) GTEST_SKIP() << "ASan refuses a preloaded library";
    std::string source = testsupport::tempPath("frozen_clock.c"), library = testsupport::tempPath("frozen_clock.so");
    std::ofstream(source) << "#include <sys/time.h>\n"
                             "int gettimeofday(struct timeval* tv, void* tz) {\n"
                             "  (void)tz; if (tv) { tv->tv_sec = 1000000000; tv->tv_usec = 0; } return 0;\n}\n";
    ASSERT_EQ(testsupport::spawn({"cc", "-shared", "-fPIC", "-x", "c", source, "-o", library}).status, 0);
    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(self.empty());
    auto child = testsupport::spawn({self, "--gtest_filter=FrozenWallClock.Child"},
                                    {"LD_PRELOAD=" + library, "FROZEN_WALL_CLOCK_CHILD=1"});
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    std::remove(source.c_str());
    std::remove(library.c_str());
}

TEST(FrozenWallClock, Child) {
    if (!std::getenv("FROZEN_WALL_CLOCK_CHILD")) GTEST_SKIP() << "run by TimersAnimationsAndTimeOutsKeepTime";
    timeval now{};
    gettimeofday(&now, nullptr);
    ASSERT_EQ(now.tv_sec, 1000000000); // the preloaded library is in place

    // A run-loop timer of 0.2 s.
    platform::RunLoop loop;
    bool fired = false;
    double start = monotonic();
    loop.postDelayed(0.2, [&] { fired = true; });
    while (!fired && monotonic() - start < 5) loop.runOnce(0.05);
    EXPECT_TRUE(fired);
    EXPECT_GE(monotonic() - start, 0.19);
    EXPECT_LT(monotonic() - start, 2.0);

    // An animation of 0.3 s on the main loop's clock.
    auto view = platform::ui::View::create({0, 0, 10, 10});
    bool done = false;
    start = monotonic();
    platform::ui::Animation::animate(0.3, [&] { view->setAlpha(0); }, [&](bool) { done = true; });
    while (!done && monotonic() - start < 5) {
        platform::ui::Animation::tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done);
    EXPECT_GE(monotonic() - start, 0.29);
    EXPECT_LT(monotonic() - start, 2.0);

    // An HTTP time-out of 0.5 s against a server that waits 5 s.
    testsupport::Peer server;
    ASSERT_TRUE(server.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/fake_platform.py")}, {}, 20000,
                             {"LD_PRELOAD"}));
    auto scheduler = std::make_shared<engine::Scheduler>();
    engine::setEngineScheduler(scheduler);
    std::optional<sdk::net::SdkResponse> answer;
    sdk::net::SdkRequest::send(server.url("/__script"),
                               {"POST", {}, R"({"path": "/slow", "replies": [{"mode": "delay", "seconds": 5}]})"},
                               [&](const sdk::net::SdkResponse& r) { answer = r; });
    while (!answer) scheduler->update(0), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    answer.reset();
    start = monotonic();
    sdk::net::SdkRequestOptions slow;
    slow.timeoutSeconds = 0.5;
    sdk::net::SdkRequest::send(server.url("/slow"), slow, [&](const sdk::net::SdkResponse& r) { answer = r; });
    while (!answer && monotonic() - start < 10) scheduler->update(0), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_GE(monotonic() - start, 0.45);
    EXPECT_LT(monotonic() - start, 4.0);
    engine::network::HttpClient::getInstance()->stop();
    engine::setEngineScheduler(nullptr);
}
