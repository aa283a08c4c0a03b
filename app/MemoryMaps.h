#pragma once
// The memory benchmark's view of the process at its last frame: with
// GAME_RUNTIME_MEMORY_MAPS=<file> in the environment, writeMemoryMapsIfAsked()
// writes one line of malloc's totals,
//   # malloc arenas <bytes> mmapped <bytes> in-use <bytes>
// then a copy of /proc/self/smaps, then the process's own peak,
//   # peak rss <kB> kB
// into <file>. A normal run writes nothing.
//
// Threads: the main thread, between frames.

namespace app {

void writeMemoryMapsIfAsked();

} // namespace app
