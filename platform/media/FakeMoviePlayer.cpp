/*
 * Keeps a movie player's state in plain fields, with no decoding or threads. Requests are logged
 * by name in calls, and a real change of state is posted inside the call itself. Time moves only
 * through advance(), which ends the movie through finish().
 */
#include "platform/media/FakeMoviePlayer.h"

#include <algorithm>

namespace platform::media {

// The list is allocated once and not freed, so a player destroyed during program exit can still
// reach it.
std::vector<FakeMoviePlayer*>& FakeMoviePlayer::instances() {
    static auto* list = new std::vector<FakeMoviePlayer*>();
    return *list;
}

FakeMoviePlayer::FakeMoviePlayer() { instances().push_back(this); }

// The entry is nulled, not erased, so the other players keep their indices: destroying the second
// of three leaves first, null, third.
FakeMoviePlayer::~FakeMoviePlayer() { std::replace(instances().begin(), instances().end(), this, (FakeMoviePlayer*)nullptr); }

void FakeMoviePlayer::setContentURL(SourceType type, const std::string& url) {
    sourceType = type;
    contentURL = url;
    calls.push_back("setContentURL");
}

void FakeMoviePlayer::play() {
    calls.push_back("play");
    if (state == PlaybackState::Playing) return;
    state = PlaybackState::Playing;
    post(MovieNotification::PlaybackStateDidChange, *this);
}

void FakeMoviePlayer::pause() {
    calls.push_back("pause");
    if (state != PlaybackState::Playing) return;
    state = PlaybackState::Paused;
    post(MovieNotification::PlaybackStateDidChange, *this);
}

void FakeMoviePlayer::stop() {
    calls.push_back("stop");
    // Rewinds even when already stopped, where no notification follows.
    position = 0;
    if (state == PlaybackState::Stopped) return;
    state = PlaybackState::Stopped;
    post(MovieNotification::PlaybackStateDidChange, *this);
}

void FakeMoviePlayer::setCurrentPlaybackTime(double seconds) {
    calls.push_back("seek");
    position = seconds;
}

void FakeMoviePlayer::finish() {
    state = PlaybackState::Paused;
    post(MovieNotification::PlaybackStateDidChange, *this);
    post(MovieNotification::PlaybackDidFinish, *this);
}

void FakeMoviePlayer::setLoadStateAndNotify(uint32_t value) {
    load = value;
    post(MovieNotification::LoadStateDidChange, *this);
}

void FakeMoviePlayer::setDurationAndNotify(double seconds) {
    length = seconds;
    post(MovieNotification::DurationAvailable, *this);
}

void FakeMoviePlayer::advance(double seconds) {
    if (state != PlaybackState::Playing) return;
    position += seconds;
    // A length of 0 means no end. With length 10 and position 9.5, advance(1) clamps to 10 and
    // finishes.
    if (length > 0 && position >= length) {
        position = length;
        finish();
    }
}

} // namespace platform::media
