// The virtual clock: a table over an injected platform function, many
// threads reading while rating, and a real library (GLib) as the reader.

#include "speed-overlay/AccTool.h"
#include "speed-overlay/SymbolRebinding.h"
#include "platform/ui/Image.h"
#include "speed-overlay/VirtualClock.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using speed_overlay::AccTool;
using speed_overlay::VirtualClock;

// The lambda runs while statics are initialised, before a test starts, so the clock's log goes to
// /dev/null for the whole run.
const bool quietClock = [] {
    speed_overlay::setClockLogDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
    return true;
}();

// The injected platform clock: a settable time in microseconds.
std::atomic<int64_t> fakeNow{0};
// Counts platform readings, so that a test can tell whether a call got as far as the platform.
std::atomic<int> fakeCalls{0};
// A null record still counts as a call but gets nothing written. Otherwise the microseconds are
// split: 1'500'000 becomes 1 s and 500'000 µs.
int fakeClock(struct timeval* tv, void*) {
    fakeCalls.fetch_add(1);
    if (!tv) return 0;
    int64_t now = fakeNow.load();
    tv->tv_sec = now / 1000000;
    tv->tv_usec = now % 1000000;
    return 0;
}

int64_t micros(const struct timeval& tv) { return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec; }

// Moves the platform to realMicros and reads the clock once. The fake time stays there afterwards,
// so each later call has to name its own moment.
int64_t readAt(VirtualClock& clock, int64_t realMicros) {
    fakeNow = realMicros;
    struct timeval tv{};
    EXPECT_EQ(clock.read(&tv, nullptr), 0);
    return micros(tv);
}

// The settings are one object for the whole process, so they are reset on both sides of a test.
// The clock is a member and therefore new for each test, with no earlier reading in it.
class SpeedClockTable : public testing::Test {
protected:
    void SetUp() override { AccTool::share().resetForTesting(); }
    void TearDown() override { AccTool::share().resetForTesting(); }
    VirtualClock clock{fakeClock};
};

constexpr int64_t kStart = 1'700'000'000'000'000; // µs

// The two rated reads put virtual time ahead of the platform: about 2 s at rate 3 count as about 6
// s. The last read must drop that lead and give the platform's 3 s.
TEST_F(SpeedClockTable, FlagOffIsThePlatformAlsoAfterRating) {
    EXPECT_EQ(readAt(clock, kStart), kStart);
    AccTool::share().setRate(3);
    AccTool::share().setDo_rating(true);
    readAt(clock, kStart + 1000);
    readAt(clock, kStart + 2'000'000);
    AccTool::share().setDo_rating(false);
    EXPECT_EQ(readAt(clock, kStart + 3'000'000), kStart + 3'000'000);
}

// With no earlier reading to measure from, there is no elapsed time to multiply, so both counters
// start at the platform's time.
TEST_F(SpeedClockTable, FirstRatedCallSeedsAndReturnsRealTime) {
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    EXPECT_EQ(readAt(clock, kStart + 5), kStart + 5);
    EXPECT_EQ(clock.lastRealTime(), uint64_t(kStart + 5));
    EXPECT_EQ(clock.virtualTime(), uint64_t(kStart + 5));
}

TEST_F(SpeedClockTable, RateTwoDoublesElapsedTime) {
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    int64_t first = readAt(clock, kStart);
    EXPECT_EQ(readAt(clock, kStart + 1'000'000) - first, 2'000'000);
}

// The read made while off returns real time but does not move the base of the rated count. The
// next rated read therefore measures from 1 s to 11 s, and those 10 s count as 20 s.
TEST_F(SpeedClockTable, SwitchedOffPeriodCountsAtTheRateWhenSwitchedOn) {
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    readAt(clock, kStart);
    int64_t lastRated = readAt(clock, kStart + 1'000'000);
    AccTool::share().setDo_rating(false);
    EXPECT_EQ(readAt(clock, kStart + 6'000'000), kStart + 6'000'000);
    // The platform moves before the flag does, so it already shows 11 s when rating resumes.
    fakeNow = kStart + 11'000'000;
    AccTool::share().setDo_rating(true);
    EXPECT_GE(readAt(clock, kStart + 11'000'000) - lastRated, 20'000'000);
}

// A negative step adds nothing, so the same virtual time is returned, but the real base moves to
// the earlier reading. One real second after that base then adds 2 s as usual.
TEST_F(SpeedClockTable, ClockSetBackCountsAsNoTime) {
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    readAt(clock, kStart);
    int64_t before = readAt(clock, kStart + 1'000'000);
    EXPECT_EQ(readAt(clock, kStart - 3'600'000'000), before); // an hour back
    // Time counts again from the new reading.
    EXPECT_EQ(readAt(clock, kStart - 3'599'000'000), before + 2'000'000);
}

// The call reaches the platform once and leaves the counters alone, since there is no time in it
// to count from.
TEST_F(SpeedClockTable, NullRecordIsPassedThrough) {
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    readAt(clock, kStart);
    int calls = fakeCalls.load();
    EXPECT_EQ(clock.read(nullptr, nullptr), 0);
    EXPECT_EQ(fakeCalls.load(), calls + 1);
    EXPECT_EQ(clock.lastRealTime(), uint64_t(kStart));
}

// No rate is set here: the test relies on the fixture's reset leaving it at 1.
TEST_F(SpeedClockTable, RateOneFollowsRealTime) {
    AccTool::share().setDo_rating(true);
    int64_t first = readAt(clock, kStart);
    EXPECT_EQ(readAt(clock, kStart + 1234567) - first, 1234567);
}

TEST_F(SpeedClockTable, HugeRateStopsAtTheLatestTimeARecordHolds) {
    // A rate far past anything the panel offers once the maximum is raised:
    // one real second would pass 2^63 µs, two would wrap the counter.
    AccTool::share().setMax(INT64_MAX);
    // One second is 1e6 µs, which this rate turns into 1e19, above 2^63 (about 9.2e18). Two
    // seconds give 2e19, above 2^64 (about 1.8e19).
    AccTool::share().setRate(1e13f);
    AccTool::share().setDo_rating(true);
    // The limit split as a record holds it: 9'223'372'036'854 s and 775'807 µs.
    constexpr int64_t kLatestSeconds = INT64_MAX / 1000000, kLatestMicros = INT64_MAX % 1000000;
    struct timeval last{};
    for (int second = 0; second < 4; ++second) {
        fakeNow = kStart + second * int64_t(1'000'000);
        struct timeval tv{};
        ASSERT_EQ(clock.read(&tv, nullptr), 0);
        // Held as 64-bit microseconds by a reader, never negative, never back.
        EXPECT_TRUE(tv.tv_sec >= 0 && (tv.tv_sec < kLatestSeconds ||
                                       (tv.tv_sec == kLatestSeconds && tv.tv_usec <= kLatestMicros)))
            << "second " << second << ": " << tv.tv_sec << " s " << tv.tv_usec << " µs";
        // Compared field by field, because micros could overflow on a record beyond the limit.
        EXPECT_TRUE(tv.tv_sec > last.tv_sec || (tv.tv_sec == last.tv_sec && tv.tv_usec >= last.tv_usec))
            << "second " << second << " went back to " << tv.tv_sec << " s";
        last = tv;
    }
    // The counter rests exactly on the limit and does not wrap.
    EXPECT_EQ(clock.virtualTime(), uint64_t(INT64_MAX));
    // Switching off still gives the real time.
    AccTool::share().setDo_rating(false);
    EXPECT_EQ(readAt(clock, kStart + 5'000'000), kStart + 5'000'000);
}

// A platform clock that, at its first reading, reads the virtual clock
// again on the same thread, as a signal handler landing inside a read does.
VirtualClock* nestingTarget = nullptr;
// Only the first reading nests; without this count each inner read would start another.
std::atomic<int> nestingCalls{0};
struct timeval innerRead {};
// The outer reading is stored in tv before the time moves on by 1000 µs, so it is already out of
// date when the inner read has finished.
int nestingClock(struct timeval* tv, void* tz) {
    fakeClock(tv, tz);
    if (nestingCalls.fetch_add(1) == 0) {
        fakeNow += 1000;
        nestingTarget->read(&innerRead, nullptr);
    }
    return 0;
}

// The inner read finishes without waiting on the one it interrupted; the
// outer one, whose pair is then stale, reads the platform again and answers
// from the pair the inner one stored: the same time, never an earlier one.
TEST_F(SpeedClockTable, AReadInsideAReadOnTheSameThreadNeverWaits) {
    static VirtualClock nesting(fakeClock); // outlives a reader left waiting
    nestingTarget = &nesting;
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    readAt(nesting, kStart); // seeds
    // Swapped in after the seed, so that the nesting happens in the reader thread's read.
    nesting.setPlatform(nestingClock);
    nestingCalls = 0;
    fakeNow = kStart + 1'000'000;
    // Shared with the thread, so a reader that is detached still has a live place to write to. The
    // value -1 means that the read has not returned.
    auto outer = std::make_shared<std::atomic<int64_t>>(-1);
    std::thread reader([outer] {
        struct timeval tv{};
        nesting.read(&tv, nullptr);
        outer->store(micros(tv));
    });
    // Polls in steps of 1 ms, up to about 5 s, because joining a reader that waits on itself would
    // hang the test.
    for (int waited = 0; outer->load() < 0 && waited < 5000; ++waited) usleep(1000);
    if (outer->load() < 0) {
        reader.detach(); // it waits on itself for ever
        FAIL() << "the inner read waits on the outer one";
    }
    reader.join();
    // The inner read sees the platform at 1'001'000 µs after the seed, which rate 2 doubles.
    EXPECT_EQ(micros(innerRead), kStart + 2 * 1'001'000);
    EXPECT_EQ(outer->load(), micros(innerRead));
    EXPECT_EQ(nestingCalls.load(), 3); // outer, inner, the outer's second reading
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kReadsPerThread = 100'000;
#else
constexpr int kReadsPerThread = 1'000'000;
#endif

// Eight threads share one clock while each compares only its own successive reads. Equal times are
// allowed, since two reads can fall in the same microsecond.
TEST(SpeedClockThreads, VirtualTimeNeverDecreasesWithinAThread) {
    // RTLD_NOLOAD takes a handle to the C library already in the process, and asking that handle
    // for the symbol gives the library's own function.
    auto libc = reinterpret_cast<speed_overlay::GettimeofdayFunction>(
        dlsym(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD), "gettimeofday"));
    ASSERT_NE(libc, nullptr);
    VirtualClock clock(libc);
    AccTool::share().setRate(7);
    AccTool::share().setDo_rating(true);
    std::atomic<int> decreases{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            int64_t last = 0;
            for (int i = 0; i < kReadsPerThread; ++i) {
                struct timeval tv{};
                clock.read(&tv, nullptr);
                int64_t now = micros(tv);
                if (now < last) decreases.fetch_add(1);
                last = now;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // No fixture resets the shared settings here, so the test does it before its expectation.
    AccTool::share().resetForTesting();
    EXPECT_EQ(decreases.load(), 0);
}

// Makes no reset first, so that the values seen are those the settings are constructed with.
TEST(SpeedClockSettings, FreshValues) {
    // This process has not touched the settings before this test.
    EXPECT_FALSE(AccTool::share().do_rating());
    EXPECT_EQ(AccTool::share().rate(), 1.0f);
    EXPECT_EQ(AccTool::share().max(), 10);
}

// libglib's gettimeofday entry is one of the read-only (RELRO) ones.
bool glibEntryIsReadOnly() {
    // Looks up the memory mapping that holds a patched GLib entry and checks its permissions. The
    // answer is false also when no such entry was patched, so a true result shows that GLib's
    // calls were rebound.
    for (const auto& entry : speed_overlay::patchedEntries()) {
        if (entry.object.find("libglib-2.0") == std::string::npos) continue;
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            std::istringstream in(line);
            std::string range, perms;
            in >> range >> perms;
            // A range reads as start-end in hexadecimal, and its end lies just past the mapping,
            // hence the strict comparison below.
            uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
            uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
            if (entry.address >= start && entry.address < end) return perms.substr(0, 2) == "r-";
        }
    }
    return false;
}

// The entry is checked first, since GLib's time could not follow the rate without the rebinding.
TEST(SpeedClockGlib, RealTimeRunsAtTheRateWhileLibcKeepsRealTime) {
    ASSERT_TRUE(glibEntryIsReadOnly());
    auto libc = reinterpret_cast<speed_overlay::GettimeofdayFunction>(
        dlsym(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD), "gettimeofday"));
    ASSERT_NE(libc, nullptr);
    AccTool::share().setRate(2);
    AccTool::share().setDo_rating(true);
    g_get_real_time(); // seeds the counters
    struct timeval tv{};
    libc(&tv, nullptr);
    int64_t glibStart = g_get_real_time(), libcStart = micros(tv);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    libc(&tv, nullptr);
    int64_t glibElapsed = g_get_real_time() - glibStart, libcElapsed = micros(tv) - libcStart;
    AccTool::share().resetForTesting();
    EXPECT_NEAR(double(libcElapsed), 1e6, 0.25e6);
    // The ratio is compared, not the length, because a sleep may overrun and both clocks then see
    // the same longer period. 1.9 to 2.1 passes.
    EXPECT_NEAR(double(glibElapsed) / double(libcElapsed), 2.0, 0.1);
}

TEST(SpeedClockIcons, DecodeToTheirSizes) {
    struct Case {
        const char* name;
        const char* text;
        double side;
    };
    // The icons are square, so one side serves for both width and height.
    for (const Case& c : {Case{"float", AccTool::floatIconText(), 69}, Case{"slider", AccTool::sliderIconText(), 20},
                          Case{"close", AccTool::closeIconText(), 60}}) {
        auto image = AccTool::stringToImage(c.text);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->size().width, c.side) << c.name;
        EXPECT_EQ(image->size().height, c.side) << c.name;
    }
    EXPECT_NE(AccTool::share().float_icon(), nullptr);
    EXPECT_NE(AccTool::share().slider_icon(), nullptr);
}

TEST(SpeedClockIcons, JunkAndLineBreaksAreSkippedInvalidTextIsNull) {
    std::string clean;
    for (const char* p = AccTool::sliderIconText(); *p; ++p) {
        // The text's own line breaks are removed, so that the noise added below is the only
        // difference between the two inputs.
        if (*p != '\n') clean += *p;
    }
    std::string noisy;
    for (size_t i = 0; i < clean.size(); ++i) {
        noisy += clean[i];
        // Breaks follow positions 3, 10, 17 and junk follows 5, 16, 27, so they land at changing
        // places in the text. At position 38 both are added together.
        if (i % 7 == 3) noisy += "\r\n";
        if (i % 11 == 5) noisy += "*~ ";
    }
    auto a = AccTool::stringToImage(clean), b = AccTool::stringToImage(noisy);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->size().width, b->size().width);
    EXPECT_EQ(AccTool::stringToImage("not an image at all"), nullptr);
    EXPECT_EQ(AccTool::stringToImage(""), nullptr);
}

} // namespace
