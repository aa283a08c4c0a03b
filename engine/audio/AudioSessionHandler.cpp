/*
 * Turns interruptions and the application's active state into calls of the suspend and resume
 * callbacks. An interruption that begins while the application is active only sets a flag, and the
 * suspend follows when the application resigns; one that ends while it is inactive defers the
 * resume until it is active again. The flags have no lock, so the hooks and notifications must
 * arrive on one thread.
 */
#include "engine/audio/AudioSessionHandler.h"

#include "engine/audio/AudioLog.h"
#include "platform/foundation/ApplicationNotifications.h"

namespace engine {

AudioSessionHandler::AudioSessionHandler(std::function<void()> suspend, std::function<void()> resume)
    : _suspend(std::move(suspend)), _resume(std::move(resume)) {
    auto& center = platform::NotificationCenter::defaultCenter();
    _resignToken = center.addObserver(platform::kApplicationWillResignActiveNotification,
                                      [this](const platform::Notification&) { willResignActive(); });
    _activeToken = center.addObserver(platform::kApplicationDidBecomeActiveNotification,
                                      [this](const platform::Notification&) { didBecomeActive(); });
}

AudioSessionHandler::~AudioSessionHandler() {
    // Both observers capture this, so they must be removed before the object goes.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(_resignToken);
    center.removeObserver(_activeToken);
}

void AudioSessionHandler::interruptionBegan() {
    _sessionInterrupted = true;
    if (_applicationActive) {
        AUDIO_LOG("D", "AudioEngine-inl", 142,
                  "AVAudioSessionInterruptionTypeBegan, application == UIApplicationStateActive, "
                  "pauseOnResignActive = true");
        _pauseOnResignActive = true;
    } else {
        AUDIO_LOG("D", "AudioEngine-inl", 137,
                  "AVAudioSessionInterruptionTypeBegan, application != UIApplicationStateActive, "
                  "alcMakeContextCurrent(nullptr)");
        _suspend();
    }
}

void AudioSessionHandler::interruptionEnded() {
    _sessionInterrupted = false;
    if (_applicationActive) {
        AUDIO_LOG("D", "AudioEngine-inl", 153,
                  "AVAudioSessionInterruptionTypeEnded, application == UIApplicationStateActive, "
                  "alcMakeContextCurrent(s_ALContext)");
        // Runs even if the application never resigned during the interruption, so the resume
        // callback must accept a call with no suspend before it.
        _resume();
        AUDIO_LOG("D", "AudioEngine-inl", 159, "AVAudioSessionInterruptionTypeEnded, director was paused, try to resume it.");
    } else {
        AUDIO_LOG("D", "AudioEngine-inl", 165,
                  "AVAudioSessionInterruptionTypeEnded, application != UIApplicationStateActive, "
                  "resumeOnBecomingActive = true");
        _resumeOnBecomingActive = true;
    }
}

void AudioSessionHandler::willResignActive() {
    _applicationActive = false;
    AUDIO_LOG("D", "AudioEngine-inl", 172, "UIApplicationWillResignActiveNotification");
    if (_pauseOnResignActive) {
        // Cleared before suspending, so one interruption suspends once however often the
        // application resigns afterwards.
        _pauseOnResignActive = false;
        AUDIO_LOG("D", "AudioEngine-inl", 176, "UIApplicationWillResignActiveNotification, alcMakeContextCurrent(nullptr)");
        _suspend();
    }
}

void AudioSessionHandler::didBecomeActive() {
    _applicationActive = true;
    AUDIO_LOG("D", "AudioEngine-inl", 182, "UIApplicationDidBecomeActiveNotification");
    // Only an interruption that ended while the application was inactive resumes here. If it is
    // still going on, this just logs, and interruptionEnded resumes later because the application
    // is active by then.
    if (_resumeOnBecomingActive) {
        _resumeOnBecomingActive = false;
        AUDIO_LOG("D", "AudioEngine-inl", 186, "UIApplicationDidBecomeActiveNotification, alcMakeContextCurrent(s_ALContext)");
        _resume();
    } else if (_sessionInterrupted) {
        AUDIO_LOG("D", "AudioEngine-inl", 198, "Audio session is still interrupted, pause director!");
    }
}

} // namespace engine
