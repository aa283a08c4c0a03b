#pragma once
// The key-window replacement: answers with the last visible full-screen
// window that is not one of the platform's keyboard windows, else with the
// implementation it replaced. Installed at load time in every executable
// that carries the overlay; installKeyWindowHook() installs it again (after
// a test driver reset the Application).
//
// Threads: main thread only.

#include <memory>

namespace platform::ui {
class Window;
}

namespace speed_overlay {

void installKeyWindowHook();
std::shared_ptr<platform::ui::Window> overlayKeyWindow();

} // namespace speed_overlay
