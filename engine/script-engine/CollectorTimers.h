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
// The timed full collection is off (JavaScriptCore's option
// "percentCPUPerMBForFullTimer" 0, set before the first context): it asks
// WTF's main run loop for a memory-pressure handler, and only WebKit makes
// that run loop, so without WebKit it crashed the process. Eden collections
// on their timer, and full ones on allocation, remain.
// Allocation alone brings a full collection late: objects an eden collection
// found alive move to the old generation, and a game that allocates little
// (a message and its event a frame) fills it so slowly that the next full
// collection is an hour or more away, while the engine's own allocator keeps
// what those dead objects hold (the resident size grew about 0.2 MB a
// minute). So the frame loop runs a full collection itself every
// kFramesPerFullCollection frames, in place of the timer.
// Main thread only.

#include <JavaScriptCore/JavaScript.h>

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

// Counts a frame; every kFramesPerFullCollection-th runs a full collection
// of the context's heap (synchronous: its pause is a full collection's,
// about 10 ms for a heap of a few MB). False when none ran.
bool runFullCollectionWhenDue(JSContextRef ctx);

} // namespace se::detail
