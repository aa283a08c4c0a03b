#pragma once
// The audio session's stand-in: follows the application's resign-active and
// become-active notifications and the session's interruptions (began and
// ended hooks, raised by the shell or by tests), and silences or restores
// the whole output around an interruption, as a device's audio session does.
//
// Threads: engine thread (notifications are posted there by the shell).

#include "platform/foundation/NotificationCenter.h"

#include <functional>

namespace engine {

class AudioSessionHandler {
public:
    // suspend/resume detach or re-attach the OpenAL context and pause or
    // resume the device.
    AudioSessionHandler(std::function<void()> suspend, std::function<void()> resume);
    ~AudioSessionHandler();
    AudioSessionHandler(const AudioSessionHandler&) = delete;
    AudioSessionHandler& operator=(const AudioSessionHandler&) = delete;

    void interruptionBegan();
    void interruptionEnded();
    void willResignActive();
    void didBecomeActive();

private:
    std::function<void()> _suspend;
    std::function<void()> _resume;
    platform::NotificationCenter::ObserverToken _resignToken = 0;
    platform::NotificationCenter::ObserverToken _activeToken = 0;
    bool _applicationActive = true;
    bool _sessionInterrupted = false;
    bool _resumeOnBecomingActive = false;
    bool _pauseOnResignActive = false;
};

} // namespace engine
