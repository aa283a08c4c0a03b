/*
 * Keeps one pair of clock readings per start-up mark in static atomics and prints them as a single
 * log line on request. The first caller of mark() for a given mark wins; report() walks the table
 * by index, so kNames must follow the order of the Mark enumerators.
 */
#include "engine/foundation/StartupPhases.h"

#include "engine/foundation/Log.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace engine::startup {

namespace {

constexpr int kMarks = 5;
constexpr const char* kNames[kMarks] = {"main", "gl", "jsc", "script", "frame"};

struct Stamp {
    std::atomic<int64_t> monotonic{-1};
    std::atomic<int64_t> cpu{-1};
};
Stamp stamps[kMarks];

int64_t nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

void mark(Mark which) {
    Stamp& stamp = stamps[int(which)];
    int64_t unset = -1;
    // CPU time first: the monotonic stamp is what a reader checks for.
    int64_t cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    // Succeeds only while the stamp still holds -1, so reaching a mark again changes neither
    // value.
    if (stamp.monotonic.compare_exchange_strong(unset, nanoseconds(CLOCK_MONOTONIC))) stamp.cpu = cpu;
}

void report() {
    const char* wanted = getenv("GAME_RUNTIME_STARTUP_PHASES");
    if (!wanted || !*wanted) return;
    char line[512];
    int used = 0;
    for (int i = 0; i < kMarks && used < int(sizeof line); ++i) {
        // snprintf answers the length it wanted, so `used` can pass the buffer's size; the loop
        // condition then stops before the remaining size would wrap.
        used += snprintf(line + used, sizeof line - used, " %s %lld %lld", kNames[i],
                         (long long)stamps[i].monotonic.load(), (long long)stamps[i].cpu.load());
    }
    engine::log("game-runtime: start-up marks:%s", line);
}

} // namespace engine::startup
