#pragma once
// Whether the caller runs on the process's main thread (the thread that ran
// the static initialisers). Any thread.

namespace platform::ui {

bool isMainThread();

} // namespace platform::ui
