#pragma once
// JavaScriptCore's collector keeps timers of its own: the incremental
// sweeper, which runs the finalizers of objects a collection found dead, and
// the timed eden and full collections, which find garbage when nothing
// allocates. They are GLib sources on the main context that the thread's run
// loop took when the thread first made a context: the thread-default one
// then, or else (off the process's first thread) a private one that nothing
// turns. Unturned, dead objects wait for an allocation to sweep their block,
// and garbage waits for allocations to start a collection: their native
// objects and GL names live on for as long.
//
// So the engine makes its first context with a main context of its own as
// the thread default (only for that call, so no other library's sources
// land there) and turns it once a frame. When another library made the run
// loop first (WebKit, with a display, binds it to GLib's global default
// context), the timers are there and that context is turned instead.
// The timed full collection runs as JavaScriptCore built it, concurrently
// with the frames: it asks WTF's main run loop for a memory-pressure
// handler, so the engine makes that run loop (WTF::initializeMainThread,
// once per process, on this thread and with the engine's main context as
// the thread default) before its first context; WebKit, when it ran first,
// made it already. Without it the timer crashed the process, so where the
// library does not export it the timer is turned off.
// The timer paces itself by how much the last full collection freed: after
// one that freed nothing (a start-up's, whose full collections run while
// the heap grows) it waits for a full collection by allocation, which comes
// once the old generation about doubled. Objects an eden collection found
// alive move to the old generation, so its garbage (a frame's messages in a
// quiet game, replaced world objects in a big one) grew the resident size
// for many minutes. So the frame loop sees to full collections itself, on
// what the collector measures (CollectorHeap.h) and what its own
// collections took: a synchronous full collection only where a measured one
// fits between frames (a small heap, its estimate from the last one's time
// grown by the heap's growth since, under kMostSynchronousPauseSeconds),
// else the collector's own concurrent one: every kFramesPerFullCollection
// frames for a small heap or one whose size is unknown, and for a bigger
// known heap once its marked cells grew by a quarter over the least seen
// since the last. README.md, "The collector's timers", has the
// measurements. Every engine start begins with fresh timers.
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se::detail {

// Around every context creation: begin before, end after.
void beginContextCreation();
void endContextCreation();

// Runs the collector's timers that are due, without waiting. True when the
// context turned is GLib's global default, where other libraries' sources
// run too (they may change the current GL context).
bool runCollectorTimers();

// A minute of frames at 60 a second.
constexpr int kFramesPerFullCollection = 3600;
// How often the heap's marked cells are read: a walk of the blocks' mark
// counts between frames, 1-3 ms for 60 MB and 12-24 ms for 400 MB on a
// loaded machine, so frames between readings grow with what the last took
// (a millisecond's reading for every 300 frames), from 10 s to 2 minutes.
constexpr int kFramesPerHeapCheck = 600;
constexpr int kMostFramesPerHeapCheck = 7200;
constexpr double kFramesPerReadSecond = 300000;
// A reading whose cells fell by a quarter or more is used once a second
// one this many frames later agrees with it within a sixteenth and 1 MiB:
// while a full collection marks, the blocks it has not reached read empty.
constexpr int kFramesToConfirm = 60;
constexpr size_t kConfirmToleranceDivisor = 16;
constexpr size_t kConfirmToleranceBytes = size_t(1) << 20;
// The most cells, and blocks held, of a heap collected synchronously
// between frames, and the longest estimated pause (under half the 50 ms a
// frame may stop: a loaded machine took 2-4 times a quiet one's). The
// blocks never read low, so a reading taken while a collection runs cannot
// make a big heap look small.
constexpr size_t kMostCellsForSynchronousCollection = size_t(16) << 20;
constexpr size_t kMostBlocksForSynchronousCollection = size_t(32) << 20;
constexpr double kMostSynchronousPauseSeconds = 0.020;
// Where the heap is unknown, the memory reported to bring a full
// collection: this many times the resident size, at least kLeastNudgeBytes
// (CollectorTimers.cpp, nudgeFullCollection); reports after the first while
// its step waits (kFramesForFullAfterReport frames for the full collection,
// kFramesForCollectionAfterFull for a collection after it, and at least the
// seconds beside them), at most kNudgesAfterTheFirst.
constexpr size_t kNudgeResidentMultiple = 1;
constexpr size_t kLeastNudgeBytes = size_t(256) << 20;
constexpr int kNudgesAfterTheFirst = 3;
constexpr int kFramesForFullAfterReport = 180;
constexpr int kFramesForCollectionAfterFull = 600;
constexpr double kSecondsForFullAfterReport = 0.25;
constexpr double kSecondsForCollectionAfterFull = 1;
// Where the heap is unknown, frames between looks for a full collection
// the collector ran of its own.
constexpr int kFramesPerSignCheck = 60;
// Growth of a big heap's marked cells (old garbage, or live growth) that
// asks for a concurrent full collection: a quarter of the least since the
// last one.
constexpr size_t kCellGrowthDivisor = 4;

// At every engine start, before any script runs: fresh timers.
void resetCollectorTimers();

// At every engine start, before any script runs: takes what the sign of a
// full collection needs (the heap unknown); forgotten once the context is
// released.
void initFullCollectionSign(JSContextRef ctx);
void forgetFullCollectionSign();

// At the end of start-up, before the first frame: a full collection.
// Synchronous and measured for a small heap; else, and where the heap's
// size is unknown, the collector's concurrent one.
void collectAtStartEnd(JSContextRef ctx);

// Counts a frame; runs or asks for a full collection when due. True when
// one ran or was asked for.
bool runFullCollectionWhenDue(JSContextRef ctx);

// What the frame loop did since the process started (tests).
struct CollectorTimerCounts {
    int startCollections = 0;
    int synchronous = 0;
    int concurrent = 0;
    int readings = 0;
    int unconfirmed = 0;
    // Where the heap is unknown: full collections the collector ran of its
    // own accord, seen by the frame loop.
    int fullCollectionsSeen = 0;
    // Reports made after a period's first (see kNudgesAfterTheFirst).
    int followingReports = 0;
    // The longest check of that sign (a call into the library: it waits out
    // a collection's stopped phase, as the game's next call would).
    double longestSignCheckSeconds = 0;
    // The longest a frame waited for the frame loop's rule (its readings and
    // collections), start-up's end not counted.
    double longestStopSeconds = 0;
    // What the last start-up's end took (its collections, or the request).
    double startStopSeconds = 0;
    // The same less the time the thread waited for a core: a loaded machine
    // stretches the times above by what it gave other threads meanwhile.
    double longestStopOwnSeconds = 0;
    double startStopOwnSeconds = 0;
    // Of this engine start: the measured time the next synchronous
    // collection is estimated from (negative when none was measured), and
    // the frames since the last full collection.
    double estimateSeconds = -1;
    int framesSinceFull = 0;
};
CollectorTimerCounts collectorTimerCounts();

} // namespace se::detail
