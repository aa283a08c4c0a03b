#include "engine/script-engine/CollectorTimers.h"

#include "engine/script-engine/JscExports.h"
#include "engine/script-engine/CollectorHeap.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace se::detail {

namespace {

// The engine's own main context, made once per process (one engine thread).
GMainContext* ownContext() {
    static GMainContext* context = g_main_context_new();
    return context;
}

// The context the collector's timers were found on; null until a creation
// showed it.
GMainContext* s_timers = nullptr;
guint s_idBefore = 0;

// Source ids count up per context: a probe's id shows how many sources were
// attached since the last one.
guint probeId(GMainContext* context) {
    GSource* probe = g_idle_source_new();
    guint id = g_source_attach(probe, context);
    g_source_destroy(probe);
    g_source_unref(probe);
    return id;
}

// Sources run per turn at most, so a context that keeps itself busy cannot
// hold the frame.
constexpr int kMaxDispatches = 16;

} // namespace

void beginContextCreation() {
    s_idBefore = probeId(ownContext());
    g_main_context_push_thread_default(ownContext());
    // The timed full collection asks WTF's main run loop for its memory
    // pressure handler: this makes it (once per process; a no-op after
    // WebKit's), on the engine's main context when it is the first.
    WTF::initializeMainThread();
}

void endContextCreation() {
    g_main_context_pop_thread_default(ownContext());
    // A new context's collector attaches its timers to the run loop's main
    // context: here, unless another library made the run loop first.
    if (probeId(ownContext()) > s_idBefore + 1) {
        s_timers = ownContext();
    } else if (!s_timers) {
        s_timers = g_main_context_default();
    }
}

bool runCollectorTimers() {
    if (!s_timers) {
        return false;
    }
    for (int i = 0; i < kMaxDispatches && g_main_context_iteration(s_timers, FALSE); ++i) {
    }
    return s_timers == g_main_context_default();
}

namespace {

// Frames since the last full collection the frame loop ran or asked for,
// and since the last reading of the heap.
int s_framesSinceFull = 0;
int s_framesSinceCheck = 0;
int s_checkInterval = kFramesPerHeapCheck;
// The last reading (SIZE_MAX when unknown) and what it took.
size_t s_cells = SIZE_MAX;
double s_lastReadSeconds = -1;
// The pause the next synchronous collection is estimated from, the cells
// it left live, and the last one's time; negative times when none ran.
double s_lastPauseSeconds = -1;
double s_lastTookSeconds = -1;
size_t s_lastPauseCells = 0;
// The least reading since the last full collection; SIZE_MAX until the
// first reading after it.
size_t s_leastCells = SIZE_MAX;

// Whether a synchronous full collection fits between frames: the last
// one's time, longer by as much as the heap grew since (the reading counts
// old garbage too, so the estimate errs long). With the heap unknown, the
// last time alone decides.
bool synchronousFits(size_t cells) {
    if (!collectorHeapKnown()) return s_lastPauseSeconds < kMostSynchronousPauseSeconds;
    if (cells > kMostCellsForSynchronousCollection) return false;
    if (s_lastPauseSeconds < 0) return true;
    const double growth = std::max(1.0, double(cells) / double(std::max(s_lastPauseCells, size_t(1))));
    return s_lastPauseSeconds * growth <= kMostSynchronousPauseSeconds;
}

// Measured, but for the one at the end of start-up (measure false), which
// also frees what the start-up made and compiled and is no estimate.
void collectSynchronously(JSContextRef ctx, bool measure) {
    const auto start = std::chrono::steady_clock::now();
    JSSynchronousGarbageCollectForDebugging(ctx);
    if (!measure) return;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lesser of the last two: one collection a busy machine held
    // longer does not turn them off.
    s_lastPauseSeconds = s_lastTookSeconds < 0 ? took : std::min(took, s_lastTookSeconds);
    s_lastTookSeconds = took;
    s_lastPauseCells = collectorHeapKnown() ? collectorCellBytes() : 0;
}

// Synchronous when it fits, else the collector's concurrent one.
void collectFully(JSContextRef ctx, size_t cells, bool measure) {
    s_framesSinceFull = 0;
    s_leastCells = SIZE_MAX;
    if (synchronousFits(cells)) {
        collectSynchronously(ctx, measure);
    } else {
        requestConcurrentFullCollection();
    }
}

// Reads the heap, and sets when the next reading comes by what this one
// took.
size_t readCells() {
    s_framesSinceCheck = 0;
    const auto start = std::chrono::steady_clock::now();
    s_cells = collectorCellBytes();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lesser of the last two: one reading a busy machine held longer
    // does not put the next off.
    const double seconds = s_lastReadSeconds < 0 ? took : std::min(took, s_lastReadSeconds);
    s_lastReadSeconds = took;
    s_checkInterval = std::clamp(int(seconds * kFramesPerReadSecond), kFramesPerHeapCheck, kMostFramesPerHeapCheck);
    return s_cells;
}

} // namespace

void collectAtStartEnd(JSContextRef ctx) {
    s_framesSinceFull = s_framesSinceCheck = 0;
    s_checkInterval = kFramesPerHeapCheck;
    s_lastReadSeconds = -1;
    s_lastPauseSeconds = s_lastTookSeconds = -1;
    s_lastPauseCells = 0;
    if (!ctx) return;
    collectFully(ctx, readCells(), false);
}

bool runFullCollectionWhenDue(JSContextRef ctx) {
    if (!ctx) return false;
    ++s_framesSinceCheck;
    const bool periodEnded = ++s_framesSinceFull >= kFramesPerFullCollection;
    if (!collectorHeapKnown()) {
        if (!periodEnded) return false;
        s_framesSinceFull = 0;
        if (!synchronousFits(SIZE_MAX)) return false;
        collectSynchronously(ctx, true);
        return true;
    }
    // A small heap: a full collection every period, whatever it holds.
    const bool smallHeapDue = periodEnded && s_cells <= kMostCellsForSynchronousCollection;
    if (s_framesSinceCheck < s_checkInterval && !smallHeapDue) return false;
    const size_t cells = readCells();
    if (periodEnded && cells <= kMostCellsForSynchronousCollection) {
        collectFully(ctx, cells, true);
        return true;
    }
    // A bigger one: when its marked cells grew by a part of the least
    // since the last full collection (old garbage, or a growing world).
    if (s_leastCells == SIZE_MAX || cells < s_leastCells) {
        s_leastCells = cells;
        return false;
    }
    if (cells - s_leastCells < s_leastCells / kCellGrowthDivisor) return false;
    s_framesSinceFull = 0;
    s_leastCells = SIZE_MAX;
    return requestConcurrentFullCollection();
}

} // namespace se::detail
