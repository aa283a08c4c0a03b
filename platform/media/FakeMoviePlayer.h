#pragma once
// A movie player for tests: it records what it was asked, keeps a manual
// clock, and raises notifications only when the test says so (emit, or the
// helpers that change a state and notify as the real back end would).
//
// Threads: main thread only.

#include "platform/media/MoviePlayer.h"

#include <cmath>
#include <string>
#include <vector>

namespace platform::media {

class FakeMoviePlayer : public MoviePlayer {
public:
    // Every player made while a test runs, most recent last (null once destroyed).
    static std::vector<FakeMoviePlayer*>& instances();
    FakeMoviePlayer();
    ~FakeMoviePlayer() override;

    void setContentURL(SourceType type, const std::string& url) override;
    void prepareToPlay() override { calls.push_back("prepareToPlay"); }
    void play() override;
    void pause() override;
    void stop() override;
    PlaybackState playbackState() const override { return state; }
    uint32_t loadState() const override { return load; }
    double currentPlaybackTime() const override { return position; }
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override { return length; }

    // Scripted notifications: change the state (if given) and notify.
    void emit(MovieNotification kind) { post(kind, *this); }
    void finish();                       // EOS: Paused, then "did finish"
    void setLoadStateAndNotify(uint32_t state);
    void setDurationAndNotify(double seconds);
    // The manual clock: while playing the position moves with it.
    void advance(double seconds);

    SourceType sourceType = SourceType::Unknown;
    std::string contentURL;
    std::vector<std::string> calls;
    PlaybackState state = PlaybackState::Stopped;
    uint32_t load = LoadUnknown;
    double position = 0;
    double length = 0;
};

} // namespace platform::media
