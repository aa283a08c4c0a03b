#pragma once
// Marks along the start of the process, for the start-up benchmark: each
// mark keeps the first time it is reached, as the monotonic clock (which a
// parent process shares) and as the process's CPU time since exec (which
// the load of other processes hardly moves). With GAME_RUNTIME_STARTUP_PHASES
// set in the environment, report() prints them as one line:
//   game-runtime: start-up marks: main <mono ns> <cpu ns> gl ... jsc ... script ... frame ...
// A mark not reached prints -1 -1.
//
// Threads: any thread (the marks are atomics); report on the main thread.

namespace engine::startup {

enum class Mark {
    Main,   // the process's entry: the dynamic loader and static constructors are behind
    Gl,     // the frame's GL/EGL surface is made
    Jsc,    // the script engine has started
    Script, // the bundle's first scripts have run
    Frame,  // the first frame has ended
};

void mark(Mark which);
// Prints the line when the environment asks for it.
void report();

} // namespace engine::startup
