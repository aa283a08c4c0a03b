#include "engine/script-engine/CollectorTimers.h"

#include "engine/script-engine/CollectorHeap.h"
#include "engine/script-engine/JscExports.h"

#include <glib.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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

// Without WTF's main run loop the timed full collection would crash the
// process: it is turned off (options count until the first context).
void makeMainRunLoop() {
    static const bool made = [] {
        if (auto initialize = jscExports().initializeMainThread) {
            initialize();
            return true;
        }
        jsc_options_set_double("percentCPUPerMBForFullTimer", 0);
        return false;
    }();
    (void)made;
}

} // namespace

void beginContextCreation() {
    s_idBefore = probeId(ownContext());
    g_main_context_push_thread_default(ownContext());
    // The timed full collection asks WTF's main run loop for its memory
    // pressure handler: this makes it (once per process; a no-op after
    // WebKit's), on the engine's main context when it is the first.
    makeMainRunLoop();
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

// Where the heap is unknown, a period's report waits for the full
// collection it brings, then for the collection after it.
enum class Nudging { None, AwaitingFull, AwaitingCollection };

// The frame loop's state, fresh at every engine start.
struct Timers {
    // Frames since the last full collection the frame loop ran or asked
    // for, and since the last reading of the heap.
    int framesSinceFull = 0;
    int framesSinceCheck = 0;
    int checkInterval = kFramesPerHeapCheck;
    double lastReadSeconds = -1;
    // The reading the rule last took as it is, and the least such cells
    // since the last full collection (SIZE_MAX until the first after it).
    HeapReading used;
    size_t leastCells = SIZE_MAX;
    // A reading of cells that fell by a quarter or more waits for a second
    // one: a full collection in flight reads low and climbs as it marks.
    size_t pendingCells = SIZE_MAX;
    // The measured time of the last synchronous collections (negative
    // when none ran) and the cells the last one left: the estimate.
    double lastPauseSeconds = -1;
    double lastTookSeconds = -1;
    size_t lastPauseCells = 0;
    // Where the heap is unknown: the report's progress (nudgeFullCollection),
    // the reports it may still make, and frames since its last step.
    Nudging nudging = Nudging::None;
    int nudgesLeft = 0;
    int framesInStep = 0;
    std::chrono::steady_clock::time_point stepStart;
    int framesSinceSignCheck = 0;
    // Whether the measured stop made a collection call, and the thread's
    // wait for a core at its first (negative when unknown).
    bool collectionCalled = false;
    double waitedAtCollection = -1;
    // What the frame loop did, for tests.
    CollectorTimerCounts counts;
};
Timers s_state;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How long this thread has waited for a core, runnable (the kernel's
// scheduler statistics; negative where it keeps none). A stop less that is what the
// collector held the thread, running or waiting on the collector's threads.
double secondsWaitedForACore() {
    FILE* stats = fopen("/proc/thread-self/schedstat", "r");
    if (!stats) return -1;
    unsigned long long running = 0, waiting = 0;
    const int read = fscanf(stats, "%llu %llu", &running, &waiting);
    fclose(stats);
    return read == 2 ? double(waiting) * 1e-9 : -1;
}

// Read at a stop's first collection call, not around every frame: two file
// opens a frame cost the frame loop, and a stop without a collection is short.
void noteCollectionCall() {
    if (s_state.collectionCalled) return;
    s_state.collectionCalled = true;
    s_state.waitedAtCollection = secondsWaitedForACore();
}

// A stop less the wait for a core since its first collection call (the
// whole stop where the wait cannot be read).
double ownStopSeconds(double stop) {
    if (!s_state.collectionCalled) return stop;
    s_state.collectionCalled = false;
    if (s_state.waitedAtCollection < 0) return stop;
    const double now = secondsWaitedForACore();
    if (now < 0) return stop;
    return std::max(0.0, stop - (now - s_state.waitedAtCollection));
}

bool small(const HeapReading& r) {
    return r.cells <= kMostCellsForSynchronousCollection && r.blocks <= kMostBlocksForSynchronousCollection;
}

// Whether a synchronous full collection fits between frames: only a
// measured one says so, and only of a heap read small; its time grows by as
// much as the cells grew since (the reading counts old garbage too, so the
// estimate errs long).
bool synchronousFits(const HeapReading& r) {
    if (!jscExports().collectSynchronously || !small(r) || s_state.lastPauseSeconds < 0) return false;
    const double growth = std::max(1.0, double(r.cells) / double(std::max(s_state.lastPauseCells, size_t(1))));
    return s_state.lastPauseSeconds * growth <= kMostSynchronousPauseSeconds;
}

// A synchronous full collection, measured: the lesser of the last two
// times is the estimate, so one collection a busy machine held longer
// does not turn them off.
void collectSynchronously(JSContextRef ctx) {
    noteCollectionCall();
    const auto start = std::chrono::steady_clock::now();
    jscExports().collectSynchronously(ctx);
    const double took = secondsSince(start);
    s_state.lastPauseSeconds = s_state.lastTookSeconds < 0 ? took : std::min(took, s_state.lastTookSeconds);
    s_state.lastTookSeconds = took;
    // Right after a synchronous collection no collection runs: the reading
    // is the live heap.
    s_state.used = readCollectorHeap();
    s_state.lastPauseCells = collectorHeapKnown() ? s_state.used.cells : 0;
    s_state.pendingCells = SIZE_MAX;
    ++s_state.counts.synchronous;
}

// The process's resident size: the heap's cells are among it.
size_t residentBytes() {
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long size = 0, resident = 0;
    const int read = fscanf(statm, "%lu %lu", &size, &resident);
    fclose(statm);
    return read == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The collector's own concurrent full collection where the heap is unknown.
// JSGarbageCollect only hints its full timer, which stays off after a
// start-up (measured: no full collection in minutes). Memory reported with
// JSReportExtraMemoryCost counts as the heap's own until its next full
// collection: more than the heap can hold (kNudgeResidentMultiple times the
// resident size) brings a quick collection at once, which finds the heap
// grown past its limit, and the collector's thread starts the full one
// straight after. Both run concurrently, as the collector's own do, and the
// full collection forgets what was reported. One report a period: a second
// one, made after that full collection, counted for the next and brought
// another full collection; three a period left the collector's allowance
// grown by the report, and a minute's highest resident size with it (+20 to
// +40 MB for 35 MB of world).
void nudgeFullCollection(JSContextRef ctx, size_t multiple = 1) {
    noteCollectionCall();
    if (auto report = jscExports().reportExtraMemoryCost) {
        report(ctx, multiple * std::max(residentBytes() * kNudgeResidentMultiple, kLeastNudgeBytes));
    } else {
        JSGarbageCollect(ctx);
    }
}

// The collector's own concurrent full collection: asked for where the heap
// is known, else brought by reports (nudgeFullCollection).
void collectConcurrently(JSContextRef ctx) {
    noteCollectionCall();
    if (!requestConcurrentFullCollection()) nudgeFullCollection(ctx);
    ++s_state.counts.concurrent;
}

// Where the heap is unknown, nothing tells when the collector ran a full
// collection of its own (by allocation, when the old generation about
// doubled), so a period's report could bring a second one on its heels. A
// sign shows it, through the language alone: an object that only a full
// collection frees, watched by a WeakRef (cleared when its collection ends;
// a finalizer waited for the lazy sweep, many collections later). Two
// objects are made: one let go at once, which the next collection of any
// kind frees, and one held until then; surviving a collection made the
// held one old, and let go after that it goes at the next full collection.
struct FullCollectionSign {
    // WeakRef and its deref, taken before any script could replace them.
    JSObjectRef weakRef = nullptr;
    JSObjectRef deref = nullptr;
    JSObjectRef youngRef = nullptr;
    JSObjectRef heldRef = nullptr;
    JSObjectRef held = nullptr; // protected until the young one is gone
};
FullCollectionSign s_sign;

void unprotect(JSContextRef ctx, JSObjectRef& object) {
    if (object) JSValueUnprotect(ctx, object);
    object = nullptr;
}

JSObjectRef protectedWeakRef(JSContextRef ctx, JSObjectRef target) {
    JSValueRef exception = nullptr;
    JSValueRef argument = target;
    JSObjectRef ref = JSObjectCallAsConstructor(ctx, s_sign.weakRef, 1, &argument, &exception);
    if (!ref || exception) return nullptr;
    JSValueProtect(ctx, ref);
    return ref;
}

bool cleared(JSContextRef ctx, JSObjectRef ref) {
    JSValueRef exception = nullptr;
    JSValueRef target = JSObjectCallAsFunction(ctx, s_sign.deref, ref, 0, nullptr, &exception);
    return !exception && target && JSValueIsUndefined(ctx, target);
}

void armFullCollectionSign(JSContextRef ctx) {
    unprotect(ctx, s_sign.youngRef);
    unprotect(ctx, s_sign.heldRef);
    unprotect(ctx, s_sign.held);
    if (!s_sign.weakRef || !s_sign.deref) return;
    s_sign.youngRef = protectedWeakRef(ctx, JSObjectMake(ctx, nullptr, nullptr));
    s_sign.held = JSObjectMake(ctx, nullptr, nullptr);
    JSValueProtect(ctx, s_sign.held);
    s_sign.heldRef = protectedWeakRef(ctx, s_sign.held);
    if (!s_sign.youngRef || !s_sign.heldRef) {
        unprotect(ctx, s_sign.youngRef);
        unprotect(ctx, s_sign.heldRef);
        unprotect(ctx, s_sign.held);
    }
}

// Whether a collection of any kind ran since the sign was armed.
bool collectionSeen(JSContextRef ctx) {
    return s_sign.youngRef && cleared(ctx, s_sign.youngRef);
}

// Once a collection freed the young object, the held one is old: let go,
// it waits for a full collection. True when one ran since the sign was armed.
bool fullCollectionSeen(JSContextRef ctx) {
    if (!s_sign.heldRef) return false;
    if (s_sign.held && cleared(ctx, s_sign.youngRef)) unprotect(ctx, s_sign.held);
    return !s_sign.held && cleared(ctx, s_sign.heldRef);
}

void startNudging() {
    s_state.nudging = Nudging::AwaitingFull;
    s_state.nudgesLeft = kNudgesAfterTheFirst;
    s_state.framesInStep = 0;
    s_state.stepStart = std::chrono::steady_clock::now();
}

void startPeriod() {
    s_state.framesSinceFull = 0;
    s_state.leastCells = SIZE_MAX;
}

// Reads the heap, and sets when the next reading comes by what this one
// took.
HeapReading readHeap() {
    s_state.framesSinceCheck = 0;
    const auto start = std::chrono::steady_clock::now();
    const HeapReading r = readCollectorHeap();
    const double took = secondsSince(start);
    // The lesser of the last two: one reading a busy machine held longer
    // does not put the next off.
    const double seconds = s_state.lastReadSeconds < 0 ? took : std::min(took, s_state.lastReadSeconds);
    s_state.lastReadSeconds = took;
    s_state.checkInterval =
        std::clamp(int(seconds * kFramesPerReadSecond), kFramesPerHeapCheck, kMostFramesPerHeapCheck);
    ++s_state.counts.readings;
    return r;
}

// Whether the reading may be used: one whose cells fell by a quarter or
// more from the last used waits for a second reading kFramesToConfirm
// frames later that agrees with it (a finished collection reads the same;
// one still marking reads more). Not used, the next reading comes sooner.
bool confirmed(const HeapReading& r) {
    const size_t last = s_state.used.cells;
    const bool fell = last != SIZE_MAX && r.cells < last - last / 4;
    const size_t pending = s_state.pendingCells;
    if (!fell && pending == SIZE_MAX) return true;
    if (pending != SIZE_MAX) {
        const size_t apart = r.cells > pending ? r.cells - pending : pending - r.cells;
        if (apart <= pending / kConfirmToleranceDivisor + kConfirmToleranceBytes) {
            s_state.pendingCells = SIZE_MAX;
            return true;
        }
        if (!fell) {
            // Back where it was: the low one was a collection's.
            s_state.pendingCells = SIZE_MAX;
            return true;
        }
    }
    s_state.pendingCells = r.cells;
    s_state.checkInterval = kFramesToConfirm;
    ++s_state.counts.unconfirmed;
    return false;
}

} // namespace

void resetCollectorTimers() {
    const CollectorTimerCounts counts = s_state.counts;
    s_state = Timers();
    s_state.counts = counts;
}

void initFullCollectionSign(JSContextRef ctx) {
    s_sign = FullCollectionSign();
    const auto property = [ctx](JSObjectRef object, const char* name) -> JSObjectRef {
        JSStringRef string = JSStringCreateWithUTF8CString(name);
        JSValueRef value = object ? JSObjectGetProperty(ctx, object, string, nullptr) : nullptr;
        JSStringRelease(string);
        return value && JSValueIsObject(ctx, value) ? JSValueToObject(ctx, value, nullptr) : nullptr;
    };
    JSObjectRef weakRef = property(JSContextGetGlobalObject(ctx), "WeakRef");
    JSObjectRef deref = property(property(weakRef, "prototype"), "deref");
    if (!weakRef || !deref) return;
    s_sign.weakRef = weakRef;
    s_sign.deref = deref;
    JSValueProtect(ctx, weakRef);
    JSValueProtect(ctx, deref);
}

void forgetFullCollectionSign() {
    s_sign = FullCollectionSign();
}

CollectorTimerCounts collectorTimerCounts() {
    CollectorTimerCounts counts = s_state.counts;
    counts.estimateSeconds = s_state.lastPauseSeconds;
    counts.framesSinceFull = s_state.framesSinceFull;
    return counts;
}

namespace {

void collectAtStartEndOf(JSContextRef ctx) {
    if (!collectorHeapKnown()) {
        // Nothing tells the heap's size, and a synchronous collection of a
        // world of 400 MB stopped the start 0.5-0.8 s: counted as big, as
        // the frame loop counts it.
        collectConcurrently(ctx);
        armFullCollectionSign(ctx);
        startNudging();
        return;
    }
    const HeapReading r = readHeap();
    s_state.used = r;
    if (small(r) && jscExports().collectSynchronously) {
        // The first also frees what the start-up compiled, and takes several
        // times a period's (23-31 ms against 2-7 ms for 0.2 MB under load);
        // the second costs what a period's will, and the lesser is the
        // estimate.
        collectSynchronously(ctx);
        collectSynchronously(ctx);
    } else {
        collectConcurrently(ctx);
    }
}

} // namespace

void collectAtStartEnd(JSContextRef ctx) {
    resetCollectorTimers();
    if (!ctx) return;
    ++s_state.counts.startCollections;
    const auto start = std::chrono::steady_clock::now();
    collectAtStartEndOf(ctx);
    s_state.counts.startStopSeconds = secondsSince(start);
    s_state.counts.startStopOwnSeconds = ownStopSeconds(s_state.counts.startStopSeconds);
}

namespace {

// A period's report, and the reports after it when its step waited long
// enough: while no full collection came (the report's quick collection may
// leave it to the next), the same report again; once it came, while no
// collection followed it, a report of twice that. A full collection that the
// report itself brought counts what was reported in the heap it leaves, and
// the collector then lets the heap grow by as much before its next
// collection (1.1 GB after a report of 580 MB: the 400 MB world's resident
// size rose by 1 GB over 55 s); one more collection sets its allowance back.
bool unknownHeapDue(JSContextRef ctx, bool periodEnded) {
    if (periodEnded) {
        startPeriod();
        collectConcurrently(ctx);
        startNudging();
        return true;
    }
    if (s_state.nudging == Nudging::None) return false;
    // Frames and seconds both: the collections run in real time, beside
    // frames that may come faster (a headless run, whose period may pass
    // in two seconds).
    const bool awaitingFull = s_state.nudging == Nudging::AwaitingFull;
    const int frames = awaitingFull ? kFramesForFullAfterReport : kFramesForCollectionAfterFull;
    const double seconds = awaitingFull ? kSecondsForFullAfterReport : kSecondsForCollectionAfterFull;
    if (++s_state.framesInStep < frames || secondsSince(s_state.stepStart) < seconds) return false;
    s_state.framesInStep = 0;
    s_state.stepStart = std::chrono::steady_clock::now();
    if (s_state.nudgesLeft == 0) {
        s_state.nudging = Nudging::None;
        return false;
    }
    --s_state.nudgesLeft;
    ++s_state.counts.followingReports;
    nudgeFullCollection(ctx, awaitingFull ? 1 : 2);
    return false;
}

bool collectWhenDue(JSContextRef ctx) {
    ++s_state.framesSinceCheck;
    const bool periodEnded = ++s_state.framesSinceFull >= kFramesPerFullCollection;
    if (!collectorHeapKnown()) {
        // Counted as big: the collector's own concurrent collection each
        // period, never a synchronous one (a full collection of its own
        // starts the period again: watchOwnFullCollections).
        return unknownHeapDue(ctx, periodEnded);
    }
    // A small heap: a full collection every period, whatever it holds.
    const bool smallHeapDue = periodEnded && small(s_state.used);
    if (s_state.framesSinceCheck < s_state.checkInterval && !smallHeapDue) return false;
    const HeapReading r = readHeap();
    if (!confirmed(r)) return false;
    s_state.used = r;
    if (periodEnded && small(r)) {
        startPeriod();
        if (synchronousFits(r)) {
            collectSynchronously(ctx);
        } else {
            collectConcurrently(ctx);
        }
        return true;
    }
    // A bigger one: when its marked cells grew by a part of the least
    // since the last full collection (old garbage, or a growing world).
    if (s_state.leastCells == SIZE_MAX || r.cells < s_state.leastCells) {
        s_state.leastCells = r.cells;
        return false;
    }
    if (r.cells - s_state.leastCells < s_state.leastCells / kCellGrowthDivisor) return false;
    startPeriod();
    collectConcurrently(ctx);
    return true;
}

} // namespace

// Where the heap is unknown, once a second: a full collection the collector
// ran of its own starts the period again. Not counted as the frame loop's
// stop: the check is a call into the library, which waits out a stopped
// phase of a collection in flight as the game's next call would (5-29 ms
// in the tests, beside a build).
void watchOwnFullCollections(JSContextRef ctx) {
    if (collectorHeapKnown() || ++s_state.framesSinceSignCheck < kFramesPerSignCheck) return;
    s_state.framesSinceSignCheck = 0;
    const auto start = std::chrono::steady_clock::now();
    bool seen = false;
    if (s_state.nudging == Nudging::AwaitingCollection) {
        if (collectionSeen(ctx)) s_state.nudging = Nudging::None;
    } else {
        seen = fullCollectionSeen(ctx);
    }
    s_state.counts.longestSignCheckSeconds = std::max(s_state.counts.longestSignCheckSeconds, secondsSince(start));
    if (!seen) return;
    armFullCollectionSign(ctx);
    if (s_state.nudging == Nudging::AwaitingFull) {
        s_state.nudging = Nudging::AwaitingCollection;
        s_state.nudgesLeft = 1;
        s_state.framesInStep = 0;
        s_state.stepStart = std::chrono::steady_clock::now();
        return;
    }
    ++s_state.counts.fullCollectionsSeen;
    startPeriod();
}

bool runFullCollectionWhenDue(JSContextRef ctx) {
    if (!ctx) return false;
    const auto start = std::chrono::steady_clock::now();
    const bool collected = collectWhenDue(ctx);
    const double stop = secondsSince(start);
    s_state.counts.longestStopSeconds = std::max(s_state.counts.longestStopSeconds, stop);
    s_state.counts.longestStopOwnSeconds = std::max(s_state.counts.longestStopOwnSeconds, ownStopSeconds(stop));
    if (!collected) watchOwnFullCollections(ctx);
    return collected;
}

} // namespace se::detail
