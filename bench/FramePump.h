#pragma once
// The engine thread as a game's frame loop drives it: the scheduler updated
// once a frame on a run loop's frame timer at 60 frames a second, the thread
// asleep in the loop between frames. Events that other threads hand to the
// engine thread wait for the next frame, as they do in the runtime; the
// network pairs' spin pumps (an update back to back) are their ceilings.

#include "PairTurns.h"
#include "engine/foundation/Scheduler.h"
#include "platform/runloop/RunLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

constexpr int kGameFramesPerSecond = 60;

// How a network pair's engine thread takes its events: an update back to
// back (the spin pairs, ceilings), or once a frame (pumpFramesUntil).
enum class Pump { Spin, Frames };

// Frames on a fresh frame timer (the first one interval from now), each an
// update of `scheduler` by the time since the frame before, until `done()`
// holds after a frame. The frames turned, or -1 when `done()` did not hold
// within `limitSeconds`.
template <class Done>
int64_t pumpFramesUntil(engine::Scheduler& scheduler, Done done, double limitSeconds = 30) {
    platform::RunLoop loop;
    int64_t frames = 0;
    bool finished = false;
    double last = -1;
    loop.startFrameTimer(kGameFramesPerSecond, [&](double timestamp) {
        scheduler.update(last < 0 ? 1.0f / kGameFramesPerSecond : float(timestamp - last));
        last = timestamp;
        ++frames;
        finished = done();
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!finished && std::chrono::steady_clock::now() < end) loop.runOnce(0.1);
    loop.stopFrameTimer();
    return finished ? frames : -1;
}

// Our side's frames over the runs of a per-frame pair, whose times are per
// round trip, and that pair's counters.
class FrameTally {
public:
    // One run of `roundTrips`; false when it did not end (`frames` < 0).
    bool add(int64_t frames, int roundTrips) {
        if (frames < 0) return false;
        frames_ += frames;
        roundTrips_ += roundTrips;
        return true;
    }
    // Round trips a second for either side; for ours also frames a round trip
    // (1 with one in flight: each answer is taken by the next frame), kept for
    // ours when the baseline's benchmark timed both sides.
    void report(benchmark::State& state, const std::string& pair, pairturns::Side side) const {
        reportRate(state);
        const benchmark::UserCounters frames{
            {"frames_per_round_trip", roundTrips_ ? double(frames_) / double(roundTrips_) : 0.0}};
        if (side == pairturns::Side::Ours)
            state.counters.insert(frames.begin(), frames.end());
        else
            pairturns::keepCounters(pair, pairturns::Side::Ours, frames);
    }
    // The rate alone, for a side that replays kept times.
    static void reportRate(benchmark::State& state) {
        state.counters["round_trips_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    }

private:
    int64_t frames_ = 0;
    int64_t roundTrips_ = 0;
};

} // namespace bench
