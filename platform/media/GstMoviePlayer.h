#pragma once
// The GStreamer movie player: a playbin whose video goes through
// "videoconvert ! video/x-raw,format=RGBA ! appsink" into the view, and whose
// audio goes to autoaudiosink in a window and to fakesink headless. No GLib
// main loop: update() pops the bus and pulls the newest frame; the owner
// calls it every frame on the main thread.
//
// State: play and pause set the playback state at once, as the device's
// player does (observers hear of it at the next update); playbin's own state
// changes confirm it (Paused while buffering is hidden: a stream that
// buffers stays Playing); ASYNC_DONE and DURATION_CHANGED give "duration
// available" the first time the duration is known (later refinements only
// update the value); EOS
// gives Paused, then "did finish"; a preroll gives the load state
// Playable|PlaythroughOK, BUFFERING below 100 % Stalled. Seeks are
// FLUSH|ACCURATE (a seek before the preroll waits for it). While the movie
// prepares or plays, the main loop's real-time hold is raised, so fast
// frames do not run ahead of the decoding.
//
// Threads: main thread only; GStreamer's streaming threads never call out.

#include "platform/media/MoviePlayer.h"

#include <memory>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;
typedef struct _GstSample GstSample;

namespace platform {
class RealTimeHold;
}

namespace platform::media {

class GstMoviePlayer : public MoviePlayer {
public:
    struct Options {
        // False: decode as fast as possible (benchmarks): no clock sync, no
        // frame dropped, one frame to the view per update (which waits up
        // to 5 ms for it while playing).
        bool synchronised = true;
    };
    GstMoviePlayer();
    explicit GstMoviePlayer(Options options);
    ~GstMoviePlayer() override;

    // False (with one line) when GStreamer or playbin is not available.
    static bool available();

    void setContentURL(SourceType type, const std::string& url) override;
    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    PlaybackState playbackState() const override { return state_; }
    uint32_t loadState() const override { return load_; }
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override { return duration_; }
    void update() override;

    // End of stream reached (benchmarks wait for it).
    bool ended() const { return ended_; }

private:
    void teardown();
    void handle(GstMessage* message);
    // Observers hear of a change at once, or at the next update.
    void setState(PlaybackState state, bool notifyNow = true);
    void setLoad(uint32_t load);
    void refreshDuration();
    void show(GstSample* sample);
    void seekNow(double seconds);
    void updateHold();

    Options options_;
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    GstBus* bus_ = nullptr;
    SourceType type_ = SourceType::Unknown;
    PlaybackState state_ = PlaybackState::Stopped;
    uint32_t load_ = LoadUnknown;
    double duration_ = 0;
    double pendingSeek_ = -1; // < 0: none
    bool preparing_ = false;
    bool prerolled_ = false;
    bool wantPlaying_ = false;
    bool buffering_ = false;
    bool stopped_ = true;
    bool ended_ = false;
    bool showPreroll_ = false;
    bool stateNotificationPending_ = false;
    std::unique_ptr<RealTimeHold> hold_;
};

} // namespace platform::media
