#pragma once
// The application's thread: game-runtime runs everything that calls GL on a
// thread whose stack is large enough for the driver's shader compiler, which
// recurses once per term of an expression (Mesa needs about 300 bytes a term:
// a shader summing 30,000 terms overflows the usual 8 MiB).

#include <cstddef>

namespace app {

// Address space reserved for the application thread's stack; only the pages
// actually touched cost memory.
inline constexpr size_t kApplicationStackBytes = size_t(256) << 20;

// Runs body(argc, argv) on a new thread with a stack of `bytes`, which becomes
// the main thread (platform::ui::isMainThread), and returns its result once it
// ends. When no such thread can be made, one line says so and body runs on the
// calling thread.
int runOnLargeStack(size_t bytes, int (*body)(int, char**), int argc, char** argv);

} // namespace app
