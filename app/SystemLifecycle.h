#pragma once
// The application's state as the system keeps it (active, inactive, in the
// background). What a run sees (window focus, the window hidden or shown,
// the touch replay's hide and show) becomes the application delegate's
// lifecycle calls in the order a device makes them, each once per change:
// a call that would not change the state does nothing.
// Main thread only.

namespace app {

class AppController;

class SystemLifecycle {
public:
    enum class State { INACTIVE, ACTIVE, BACKGROUND };

    // Starts inactive, as during the launch.
    explicit SystemLifecycle(AppController& controller) : _controller(controller) {}

    // The launch is over: did become active.
    void launched() { focusGained(); }
    // Active -> inactive: will resign active.
    void focusLost();
    // Inactive -> active: did become active (not out of the background).
    void focusGained();
    // To the background: will resign active (when active), then did enter background.
    void hidden();
    // Out of the background: will enter foreground, then did become active.
    void shown();

    State state() const { return _state; }

private:
    AppController& _controller;
    State _state = State::INACTIVE;
};

} // namespace app
