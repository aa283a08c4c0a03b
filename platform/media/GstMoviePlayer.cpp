/*
 * Plays a movie through a GStreamer pipeline that is polled from the main thread. setContentURL()
 * builds the pipeline, the control methods record what the caller wants and request pipeline
 * states, and update() turns bus messages into state, load and duration notifications before
 * handing a frame to the view. What is wanted (wantPlaying_), what is reported (state_) and what
 * the pipeline is doing are kept apart, because the pipeline changes state asynchronously. Without
 * a pipeline the control methods do nothing, so a failed setup leaves an inert, stopped player.
 */
#include "platform/media/GstMoviePlayer.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "platform/runloop/RunLoop.h"

#include <SDL2/SDL.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>

namespace platform::media {

namespace {

// The static result makes GStreamer start at most once per process. A failure is remembered too,
// so it is logged once and not tried again.
bool initGstreamer() {
    static const bool ok = [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            engine::log("MoviePlayer: GStreamer does not start: %s", error ? error->message : "unknown error");
            if (error) g_error_free(error);
            return false;
        }
        return true;
    }();
    return ok;
}

} // namespace

GstMoviePlayer::GstMoviePlayer() : GstMoviePlayer(Options{}) {}

GstMoviePlayer::GstMoviePlayer(Options options) : options_(options) { setScalingMode(ScalingMode::AspectFit); }

GstMoviePlayer::~GstMoviePlayer() { teardown(); }

bool GstMoviePlayer::available() {
    if (!initGstreamer()) return false;
    GstElementFactory* factory = gst_element_factory_find("playbin");
    if (!factory) {
        engine::log("MoviePlayer: GStreamer has no playbin");
        return false;
    }
    // The find call returned a reference that belongs to the caller; only the existence of the
    // factory matters here.
    gst_object_unref(factory);
    return true;
}

// Setting the pipeline to NULL comes first: it stops the streaming threads, and an element must be
// in NULL before its last reference goes. The sink and the bus hold references of their own,
// released separately. Calling this again, or with nothing built, does no harm because the
// pointers are cleared.
void GstMoviePlayer::teardown() {
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (sink_) gst_object_unref(sink_);
    if (bus_) gst_object_unref(bus_);
    if (pipeline_) gst_object_unref(pipeline_);
    pipeline_ = sink_ = nullptr;
    bus_ = nullptr;
    hold_.reset();
}

// Drops the old movie and resets every flag before anything can fail, so each early return below
// leaves pipeline_ null and the player stopped. Clearing the pending notification keeps a change
// of the old movie from being reported for the new one.
void GstMoviePlayer::setContentURL(SourceType type, const std::string& url) {
    teardown();
    type_ = type;
    state_ = PlaybackState::Stopped;
    load_ = LoadUnknown;
    duration_ = 0;
    pendingSeek_ = -1;
    preparing_ = prerolled_ = wantPlaying_ = buffering_ = ended_ = showPreroll_ = false;
    stopped_ = true;
    stateNotificationPending_ = false;
    if (!available()) return;

    std::string uri = url;
    if (type != SourceType::Streaming) {
        GError* error = nullptr;
        gchar* fileUri = gst_filename_to_uri(url.c_str(), &error);
        if (!fileUri) {
            engine::log("MoviePlayer: %s is not a usable path: %s", engine::clipForLog(url).c_str(),
                        error ? error->message : "unknown error");
            if (error) g_error_free(error);
            return;
        }
        uri = fileUri;
        g_free(fileUri);
    }

    GError* error = nullptr;
    // TRUE exposes the unlinked input of videoconvert as a pad of the bin, which lets playbin use
    // the whole bin as its video sink. The RGBA format is what show() relies on when it counts 4
    // bytes per pixel.
    GstElement* video =
        gst_parse_bin_from_description("videoconvert ! video/x-raw,format=RGBA ! appsink name=videosink", TRUE, &error);
    if (!video) {
        engine::log("MoviePlayer: no video sink: %s", error ? error->message : "unknown error");
        if (error) g_error_free(error);
        return;
    }
    // The parser can return a usable bin and still set an error for something it recovered from.
    if (error) g_error_free(error);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    // Sound only where someone can hear it.
    bool window = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    GstElement* audio = gst_element_factory_make(window ? "autoaudiosink" : "fakesink", nullptr);
    if (!playbin || !audio) {
        engine::log("MoviePlayer: GStreamer lacks playbin or the audio sink");
        // Until playbin takes the sinks over, each element made here has to be released by hand.
        if (playbin) gst_object_unref(playbin);
        if (audio) gst_object_unref(audio);
        gst_object_unref(video);
        return;
    }
    // A fakesink ignores the clock by default; syncing it makes sound without a window take as
    // long as it would when heard.
    if (!window) g_object_set(audio, "sync", gboolean(options_.synchronised), nullptr);
    // Returns a new reference, kept for pulling frames and released in teardown().
    sink_ = gst_bin_get_by_name(GST_BIN(video), "videosink");
    // Real time: the newest frame wins; as fast as possible: every frame, the
    // pipeline waiting for the main thread.
    g_object_set(sink_, "sync", gboolean(options_.synchronised), "max-buffers", guint(options_.synchronised ? 2 : 4),
                 "drop", gboolean(options_.synchronised), "enable-last-sample", FALSE, nullptr);
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", video, "audio-sink", audio, nullptr);
    pipeline_ = playbin;
    bus_ = gst_element_get_bus(pipeline_);
}

void GstMoviePlayer::prepareToPlay() {
    // play() sets preparing_ too, so a prepareToPlay() after play() does not pull the pipeline
    // back to PAUSED.
    if (!pipeline_ || preparing_) return;
    preparing_ = true;
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        engine::log("MoviePlayer: the movie cannot be prepared");
    updateHold();
}

void GstMoviePlayer::play() {
    if (!pipeline_) return;
    preparing_ = true;
    // Played again after its end: from the start.
    if (ended_) {
        ended_ = false;
        // Before the preroll a seek cannot be carried out, so it is left in pendingSeek_ for
        // ASYNC_DONE.
        if (prerolled_) seekNow(0);
        else pendingSeek_ = 0;
    }
    wantPlaying_ = true;
    stopped_ = false;
    // While buffering, PLAYING is not requested here: the message for 100 % does that because
    // wantPlaying_ is set. The player reports Playing in the meantime.
    if (!buffering_ && gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        engine::log("MoviePlayer: the movie cannot play");
        wantPlaying_ = false;
    } else {
        // Playing from the request on, as the device's player reports it;
        // observers hear of it at the next poll, not inside this call.
        setState(PlaybackState::Playing, false);
    }
    updateHold();
}

void GstMoviePlayer::pause() {
    if (!pipeline_) return;
    wantPlaying_ = false;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // Only a playing movie becomes Paused; pausing a stopped one leaves it Stopped.
    if (state_ == PlaybackState::Playing) setState(PlaybackState::Paused, false);
    updateHold();
}

void GstMoviePlayer::stop() {
    if (!pipeline_) return;
    wantPlaying_ = false;
    stopped_ = true;
    ended_ = false;
    // PAUSED rather than NULL keeps the movie loaded, so a later play() needs no new preparation.
    // Unlike play() and pause(), the state change is posted inside this call.
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    if (prerolled_) seekNow(0);
    else pendingSeek_ = 0;
    setState(PlaybackState::Stopped);
    updateHold();
}

double GstMoviePlayer::currentPlaybackTime() const {
    if (!pipeline_) return NAN;
    if (stopped_) return 0;
    // A waiting seek is reported as if done: after setting 12.5 before the preroll, the caller
    // reads back 12.5.
    if (pendingSeek_ >= 0) return pendingSeek_;
    gint64 position = 0;
    if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0) return NAN;
    return double(position) / GST_SECOND;
}

void GstMoviePlayer::setCurrentPlaybackTime(double seconds) {
    if (!pipeline_ || std::isnan(seconds)) return;
    seconds = std::max(0.0, seconds);
    // The upper limit applies only once the duration is known. With a duration of 10, a request
    // for 12 becomes 10 and one for -3 becomes 0.
    if (duration_ > 0) seconds = std::min(seconds, duration_);
    ended_ = false;
    // A stopped movie reports time 0, so a seek past the start has to clear the flag for the new
    // position to show.
    if (stopped_ && seconds > 0) stopped_ = false;
    if (prerolled_) seekNow(seconds);
    else pendingSeek_ = seconds;
}

void GstMoviePlayer::seekNow(double seconds) {
    // Cleared before seeking, because a flushing seek brings another ASYNC_DONE, which would
    // otherwise repeat the same seek.
    pendingSeek_ = -1;
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 gint64(seconds * GST_SECOND)))
        engine::log("MoviePlayer: seek to %.3f s refused", seconds);
}

// Deferred changes are kept as one flag, not a queue. play() followed by pause() before the next
// update() gives one notification, and its observers read Paused.
void GstMoviePlayer::setState(PlaybackState state, bool notifyNow) {
    if (state == state_) return;
    state_ = state;
    if (notifyNow) post(MovieNotification::PlaybackStateDidChange, *this);
    else stateNotificationPending_ = true;
}

void GstMoviePlayer::setLoad(uint32_t load) {
    // ASYNC_DONE comes after each flushing seek as well, so an unchanged load state must not
    // notify again.
    if (load == load_) return;
    load_ = load;
    post(MovieNotification::LoadStateDidChange, *this);
}

void GstMoviePlayer::refreshDuration() {
    gint64 length = 0;
    // A failed query or a length of 0 keeps the last known duration.
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) || length <= 0) return;
    double seconds = double(length) / GST_SECOND;
    // Available once; a demuxer's later refinement only updates the value.
    bool first = duration_ <= 0;
    duration_ = seconds;
    if (first) post(MovieNotification::DurationAvailable, *this);
}

void GstMoviePlayer::handle(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED: {
        // The bus also carries the state changes of the elements inside playbin; only those of the
        // pipeline itself count.
        if (GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline_)) break;
        GstState old = GST_STATE_VOID_PENDING, now = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, &old, &now, nullptr);
        // The wantPlaying_ test drops a late PLAYING message that was queued before a pause() or
        // stop().
        if (now == GST_STATE_PLAYING && wantPlaying_) setState(PlaybackState::Playing);
        else if (now == GST_STATE_PAUSED && old == GST_STATE_PLAYING && !stopped_ && !buffering_ && !wantPlaying_)
            setState(PlaybackState::Paused);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        // Set before the pending seek is sent, so later seeks go straight to the pipeline.
        // showPreroll_ lets update() show a frame even if the movie stays paused.
        prerolled_ = true;
        showPreroll_ = true;
        if (pendingSeek_ >= 0) seekNow(pendingSeek_);
        refreshDuration();
        if (!buffering_) setLoad(LoadPlayable | LoadPlaythroughOK);
        updateHold();
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        refreshDuration();
        break;
    case GST_MESSAGE_BUFFERING: {
        gint percent = 100;
        gst_message_parse_buffering(message, &percent);
        // At 40 % a playing pipeline is paused and the load becomes Stalled; at 100 % it resumes
        // only if playing is still wanted, so a pause() made while buffering holds.
        if (percent < 100) {
            // Waits for the data paused, but still counts as playing.
            if (!buffering_ && wantPlaying_) gst_element_set_state(pipeline_, GST_STATE_PAUSED);
            buffering_ = true;
            setLoad(LoadStalled);
        } else {
            buffering_ = false;
            setLoad(LoadPlayable | LoadPlaythroughOK);
            if (wantPlaying_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        }
        break;
    }
    case GST_MESSAGE_EOS:
        // Remembered so that the next play() starts from the beginning.
        ended_ = true;
        wantPlaying_ = false;
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        setState(PlaybackState::Paused);
        updateHold();
        post(MovieNotification::PlaybackDidFinish, *this);
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        engine::log("MoviePlayer: %s", engine::clipForLog(error ? error->message : "unknown error").c_str());
        if (error) g_error_free(error);
        // The movie is gone: stopped, so its end raises nothing further.
        wantPlaying_ = false;
        stopped_ = true;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        setState(PlaybackState::Stopped);
        // Without this, a movie that failed before its preroll would keep the real-time hold
        // raised, and prepareToPlay() would return early.
        preparing_ = false;
        updateHold();
        post(MovieNotification::PlaybackDidFinish, *this);
        break;
    }
    default:
        break;
    }
}

void GstMoviePlayer::update() {
    if (!pipeline_) return;
    // Observers may set a new URL (which tears this pipeline down): stop then.
    GstElement* pipeline = pipeline_;
    if (stateNotificationPending_) {
        stateNotificationPending_ = false;
        post(MovieNotification::PlaybackStateDidChange, *this);
        if (pipeline_ != pipeline) return;
    }
    while (bus_ && pipeline_ == pipeline) {
        // Popping does not wait: it gives null once the bus is empty.
        GstMessage* message = gst_bus_pop(bus_);
        if (!message) break;
        handle(message);
        gst_message_unref(message);
    }
    if (!sink_ || pipeline_ != pipeline) return;
    GstSample* newest = nullptr;
    // Unsynchronised (benchmarks), a poll waits briefly for the next frame
    // rather than spinning.
    const GstClockTime wait = options_.synchronised || state_ != PlaybackState::Playing ? 0 : 5 * GST_MSECOND;
    // When synchronised, this drains the sink and keeps only the last frame, so a slow main loop
    // skips frames instead of falling behind.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), wait)) {
        if (newest) gst_sample_unref(newest);
        newest = sample;
        if (!options_.synchronised) break; // every frame is shown
    }
    // A paused pipeline delivers no regular samples, so the first frame, or the one after a seek,
    // comes from the preroll.
    if (!newest && showPreroll_) newest = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink_), 0);
    showPreroll_ = false;
    if (newest) {
        show(newest);
        gst_sample_unref(newest);
    }
}

namespace {

// A decoded frame mapped for reading, shown without a copy until the view
// layer lets it go (on the main thread).
struct MappedSample {
    GstSample* sample = nullptr; // set once mapped
    GstBuffer* buffer = nullptr;
    GstMapInfo map{};
    ~MappedSample() {
        if (!sample) return;
        // The buffer belongs to the sample, so it is unmapped before the sample is released.
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
};

} // namespace

void GstMoviePlayer::show(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
    auto mapped = std::make_shared<MappedSample>();
    if (!gst_buffer_map(buffer, &mapped->map, GST_MAP_READ)) return;
    mapped->sample = gst_sample_ref(sample);
    mapped->buffer = buffer;
    const int width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    const size_t stride = size_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    const size_t row = size_t(width) * 4;
    // The last row may lack padding: width 1000, stride 4096 and height 10 need 4096 * 9 + 4000 =
    // 40864 bytes. Returning here unmaps the frame through the destructor of MappedSample.
    if (width <= 0 || height <= 0 || stride < row || mapped->map.size < stride * size_t(height - 1) + row) return;
    const uint8_t* data = mapped->map.data;
    // Tightly packed rows are passed with shared ownership, which keeps the mapping alive as long
    // as the view holds it. Padded rows are passed with their stride and no owner, and the mapping
    // ends when this function returns.
    if (stride == row) view()->setVideoFrame(width, height, data, std::shared_ptr<const void>(std::move(mapped)));
    else view()->setVideoFrame(width, height, data, stride);
}

void GstMoviePlayer::updateHold() {
    // The hold is needed while playing, buffering included, or until the first preroll is done. A
    // movie prepared but not played releases it at ASYNC_DONE. Callers run this after changing any
    // of these flags.
    bool waiting = pipeline_ && (wantPlaying_ || (preparing_ && !prerolled_));
    if (waiting && !hold_) hold_ = std::make_unique<RealTimeHold>(RunLoop::main());
    else if (!waiting) hold_.reset();
}

} // namespace platform::media
