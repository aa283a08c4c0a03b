#pragma once
// The platform movie player the video widget drives: a content URL (a file
// or a stream), prepare, play, pause, stop, the playback and load states,
// the position (read and set), the duration, a view (hidden, frame, scaling
// mode) and four notifications that carry their sender. Back ends: GStreamer
// (createMoviePlayer's default) and a fake with scripted notifications and a
// manual clock (FakeMoviePlayer.h) for tests.
//
// Notifications go through one process-wide list, as on a notification
// centre: an observer names the sender it listens to, or none for every
// sender.
//
// Threads: main thread only (the back ends' own threads never call out).

#include "platform/media/MovieView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::media {

enum class PlaybackState { Stopped = 0, Playing = 1, Paused = 2 };

// Load state bits.
enum LoadState : uint32_t { LoadUnknown = 0, LoadPlayable = 1, LoadPlaythroughOK = 2, LoadStalled = 4 };

enum class SourceType { Unknown = 0, File = 1, Streaming = 2 };

enum class MovieNotification { PlaybackDidFinish, PlaybackStateDidChange, DurationAvailable, LoadStateDidChange };

class MoviePlayer {
public:
    using Observer = std::function<void(MoviePlayer& sender)>;
    using ObserverToken = uint64_t; // 0 is never a valid token

    MoviePlayer();
    virtual ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // File: a path; Streaming: a URL as given.
    virtual void setContentURL(SourceType type, const std::string& url) = 0;
    virtual void prepareToPlay() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Back to the start, state Stopped.
    virtual void stop() = 0;

    virtual PlaybackState playbackState() const = 0;
    virtual uint32_t loadState() const = 0;
    // Seconds; NaN when the position is not known.
    virtual double currentPlaybackTime() const = 0;
    virtual void setCurrentPlaybackTime(double seconds) = 0;
    // Seconds; 0 until known.
    virtual double duration() const = 0;
    // The player's own full-screen presentation (it has none here).
    virtual bool isFullscreen() const { return false; }

    // Polls the back end: delivers its notifications and moves the newest
    // frame into the view. The owner calls it every frame.
    virtual void update() {}

    const std::shared_ptr<MovieView>& view() const { return view_; }
    void setScalingMode(ScalingMode mode) { view_->setScalingMode(mode); }
    ScalingMode scalingMode() const { return view_->scalingMode(); }

    // `from` null: every sender's notifications of that kind.
    static ObserverToken addObserver(MovieNotification kind, const MoviePlayer* from, Observer observer);
    static void removeObserver(ObserverToken token);
    // Calls the observers of the kind whose sender matches, in the order added.
    static void post(MovieNotification kind, MoviePlayer& sender);

private:
    std::shared_ptr<MovieView> view_;
};

// The back end chosen for the process: GStreamer, or the fake when the
// environment has ENGINE_MOVIE_PLAYER=fake; a test may install its own.
using MoviePlayerFactory = std::function<std::unique_ptr<MoviePlayer>()>;
std::unique_ptr<MoviePlayer> createMoviePlayer();
void setMoviePlayerFactory(MoviePlayerFactory factory); // empty: the default again

} // namespace platform::media
