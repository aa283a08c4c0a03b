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
// made it already. Without it the timer crashed the process.
// The timer paces itself by how much the last full collection freed: after
// one that freed nothing (every start-up, whose full collections run while
// the heap grows) it waits for a full collection by allocation, which
// comes once the old generation about doubled. Objects an eden collection
// found alive move to the old generation, and a game that allocates little
// (a message and its event a frame) fills it so slowly that the next full
// collection is an hour or more away, while the engine's own allocator keeps
// what those dead objects hold (the resident size grew about 0.2 MB a
// minute). So the frame loop runs a full collection itself every
// kFramesPerFullCollection frames, while the script heap has grown little
// (kMostScriptHeapForFullCollection): it is synchronous, and its pause grows
// with the heap (a few ms for the scene's 2 MB, 100-180 ms for 150 MB on a
// loaded machine, seconds for 400 MB); a bigger heap is left to the
// collector's own concurrent collections, whose full one comes late if its
// old generation keeps taking garbage: JSGarbageCollect's hint and reported
// bytes were measured not to bring it in time (README.md). A full
// collection that freed something also sets the timer going again.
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
// The most the script heap may have grown since the engine started
// (ScriptHeapEstimate.h) for the frame loop to run a full collection
// itself: a whole collection of some 16 MB takes 10-30 ms on a loaded
// machine.
constexpr size_t kMostScriptHeapForFullCollection = size_t(16) << 20;

// Counts a frame; every kFramesPerFullCollection-th runs a full collection
// of the context's heap if the heap is small (synchronous: its pause is a
// full collection's, a few ms for a heap of a few MB). False when none ran.
bool runFullCollectionWhenDue(JSContextRef ctx);

} // namespace se::detail
