#pragma once
// Whether the caller runs on the process's main thread: the thread that ran
// the static initialisers, or the one that took the role over with
// adoptMainThread. Any thread.

namespace platform::ui {

bool isMainThread();
// Makes the calling thread the main thread. Called once, by a thread that runs
// the application in place of the process's first thread, before any other
// thread asks.
void adoptMainThread();

} // namespace platform::ui
