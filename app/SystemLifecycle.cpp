/*
 * Turns window events into delegate calls along one chain, ACTIVE to INACTIVE to BACKGROUND and
 * back, without skipping a step. Each method stores the new state before calling the controller,
 * so a callback that asks for state() sees the new one.
 */
#include "app/SystemLifecycle.h"

#include "app/AppController.h"

namespace app {

void SystemLifecycle::focusLost() {
    if (_state != State::ACTIVE) return;
    _state = State::INACTIVE;
    _controller.applicationWillResignActive();
}

void SystemLifecycle::focusGained() {
    if (_state != State::INACTIVE) return;
    _state = State::ACTIVE;
    _controller.applicationDidBecomeActive();
}

void SystemLifecycle::hidden() {
    focusLost();
    // A second hidden() ends here, since focusLost leaves BACKGROUND untouched.
    if (_state != State::INACTIVE) return;
    _state = State::BACKGROUND;
    _controller.applicationDidEnterBackground();
}

void SystemLifecycle::shown() {
    if (_state != State::BACKGROUND) return;
    _state = State::INACTIVE;
    _controller.applicationWillEnterForeground();
    focusGained();
}

} // namespace app
