#pragma once
// How much the script heap grew, estimated from the process's resident
// memory: anonymous memory outside malloc's heap, which holds the script
// engine's own allocator over a floor of 10-20 MB (thread stacks, the
// driver's mappings, the libraries' written data pages), so the growth since
// the engine started is the script heap's growth, give or take a few MB
// (measured in the demo, the scene and the test bundles). JavaScriptCore's
// own statistics walk the whole heap (300 ms for 180 MB), and
// /proc/self/smaps takes tens of milliseconds, so neither can be read
// between frames: this reads RssAnon of /proc/self/status and the residency
// of malloc's [heap] (mincore), well under a millisecond. Malloc's blocks
// that it maps on their own (32 MiB and more with game-runtime's heap
// setting) count here too.
//
// Under AddressSanitizer or ThreadSanitizer that estimate is wrong both
// ways: JavaScriptCore's allocator gives way to the system's malloc when it
// finds a sanitizer in the process, so the script heap sits among every
// other malloc block, in the sanitizer's allocator, next to its quarantine
// of freed blocks and their shadow (an old generation of 2 MB read as 34 MB
// of growth; subtracting the allocator's mapped bytes hid a 48 MB heap). So
// there the collector's own statistics are read instead: the heap's
// capacity, a walk of the heap (80-250 ms for 48 MB under AddressSanitizer
// on a loaded machine), taken only when the frame loop decides on its full
// collection, where no frame-time goal applies.
// Main thread (the engine's).

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>

namespace se::detail {

// Resident anonymous bytes outside malloc's heap ([heap]); SIZE_MAX when
// /proc cannot be read.
size_t residentAnonymousOutsideMalloc();

// At every engine start: what the estimate counts from.
void markScriptHeapStart();
// How much residentAnonymousOutsideMalloc grew since then (0 if it shrank);
// under a sanitizer, the capacity of ctx's heap. SIZE_MAX when unknown.
size_t scriptHeapGrowth(JSContextRef ctx);

} // namespace se::detail
