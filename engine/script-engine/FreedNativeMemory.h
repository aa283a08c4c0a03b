#pragma once
// What dropped natives give back goes to malloc's heap, and game-runtime's
// heap setting keeps it: the heap's top up to the trim threshold (the
// driver's per-frame blocks reuse it), and every free block below the top
// whatever its size. A game that makes and drops natives the driver keeps
// large (a linked program is about 0.4 MiB resident with Mesa) has a few
// hundred of them waiting between collections, more when a collection comes
// late, and the resident size kept each new peak: 150 to 225 MiB in 9,000
// frames of five programs a frame, though only a few dozen lived at the end.
// So natives say what they freed, and between frames, once enough was freed,
// malloc's free pages go back to the system (TrimInSteps.h), keeping the
// top's first kTrimKeepsTopBytes for the driver. The trim runs on the task
// pool's "other" thread, one at a time, in steps that hold malloc's lock
// for one allocation each (malloc_trim held it for its whole walk, 15-45 ms
// on a loaded machine, up to 200 ms, and the frame's allocations waited).
// Main thread only, but for the trim.

#include <cstddef>

namespace se::detail {

// Freed since the last trim before one is due, and the least frames between
// two trims.
constexpr size_t kFreedBytesPerTrim = size_t(64) << 20;
constexpr int kFramesBetweenTrims = 60;
// The heap's top kept resident at a trim: the driver heap's setting.
constexpr size_t kTrimKeepsTopBytes = size_t(64) << 20;

void noteNativeMemoryFreed(size_t bytes);

// Once a frame, between frames: trims when due. True when it trimmed.
bool trimFreedMemoryWhenDue();

} // namespace se::detail
