// The video player at 1280x720 on Mesa's software driver, headless, with a
// 10 s 720p30 H.264 file made at the first run by gst-launch-1.0 (kept in
// the temporary directory).
//
// video_decode_720p: the whole file as fast as possible (no clock sync)
// through our player, each frame moved into the view's texture and
// composited (ours), against a bare loop pulling the same file's frames from
// playbin into an appsink and uploading and drawing each one the same way
// (baseline); target: baseline time / ours >= 0.8. video_decode_720p/gst_launch
// records `gst-launch-1.0 playbin ... video-sink="fakesink sync=false"`
// beside them, without a target.
//
// video_frame_720p: the main thread's time per shown video frame during
// real-time playback (bus and appsink polls, upload, composition; ours)
// against a bare real-time playbin whose newest appsink frame is uploaded
// with glTexSubImage2D and drawn as a full-view quad (baseline), in the same
// 60 Hz loop with the same decoder running; target ours <= 1.25x. Both read
// one pixel back per frame so that the software driver finishes the work.
//
// Counters record LP_NUM_THREADS (0: Mesa's default) and the core count.

#include "HeadlessUiScene.h"
#include "PairTurns.h"
#include "platform/media/GstMoviePlayer.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
using Clock = std::chrono::steady_clock;

const std::string& movie() {
    static const std::string path = [] {
        std::string file = (std::filesystem::temp_directory_path() / "engine-bench-720p30-10s.mp4").string();
        if (!std::filesystem::exists(file)) {
            std::string partial = file + ".part";
            std::string command = "gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=300 "
                                  "! video/x-raw,format=I420,width=1280,height=720,framerate=30/1 "
                                  "! x264enc speed-preset=veryfast ! mp4mux ! filesink location=" +
                                  partial;
            if (system(command.c_str()) != 0) return std::string();
            std::filesystem::rename(partial, file);
        }
        return file;
    }();
    return path;
}

void recordMachine(benchmark::State& state) {
    const char* threads = getenv("LP_NUM_THREADS");
    state.counters["lp_num_threads"] = threads ? atof(threads) : 0;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}

using Scene = bench::HeadlessUiScene;

// The median of the frames' times (0 for none): a frame whose thread lost its
// core to the decoder or to another process does not move it, where the mean
// moved by 10 to 20 % between full runs.
double median(std::vector<double> seconds) {
    if (seconds.empty()) return 0;
    auto middle = seconds.begin() + seconds.size() / 2;
    std::nth_element(seconds.begin(), middle, seconds.end());
    return *middle;
}

// The bare side: one 1280x720 texture drawn over the whole view, sampled
// with GL_NEAREST as ours samples a view shown at its own size (a bare loop
// drawing a 1:1 quad picks it too; llvmpipe's linear filter costs several
// times more).
struct BareQuad : bench::BareTexturedQuad {
    BareQuad()
        : BareTexturedQuad("attribute vec2 p; varying vec2 uv; void main() { uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5); "
                           "gl_Position = vec4(p, 0.0, 1.0); }",
                           kWidth, kHeight, GL_NEAREST) {}
    void draw(const uint8_t* rgba) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        BareTexturedQuad::draw(rgba);
    }
};

std::unique_ptr<platform::media::GstMoviePlayer> startPlayer(Scene& scene, bool synchronised) {
    platform::media::GstMoviePlayer::Options options;
    options.synchronised = synchronised;
    auto player = std::make_unique<platform::media::GstMoviePlayer>(options);
    player->setScalingMode(platform::media::ScalingMode::Fill);
    player->setContentURL(platform::media::SourceType::File, movie());
    scene.gameView()->addSubview(player->view());
    player->view()->setViewFrame({0, 0, kWidth, kHeight});
    player->prepareToPlay();
    player->play();
    return player;
}

// Our side of video_decode_720p: the whole file through our player, every
// new frame composited; false when it did not end within 120 s. `shown`:
// the frames composited.
bool decodeThroughPlayer(Scene& scene, uint64_t& shown) {
    auto player = startPlayer(scene, false);
    shown = 0;
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!player->ended() && Clock::now() < deadline) {
        player->update();
        if (player->view()->frameCount() == shown) continue;
        shown = player->view()->frameCount();
        scene.frame();
    }
    return player->ended();
}

// The baseline: playbin into an appsink, pulled and drawn by a bare loop.
bool decodeThroughAppsink(Scene& scene, BareQuad& quad, uint64_t& shown) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* video = gst_parse_bin_from_description(
        "videoconvert ! video/x-raw,format=RGBA ! appsink name=s sync=false max-buffers=4", TRUE, nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(video), "s");
    gchar* uri = gst_filename_to_uri(movie().c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", gst_element_factory_make("fakesink", nullptr),
                 nullptr);
    g_free(uri);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    shown = 0;
    auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!gst_app_sink_is_eos(GST_APP_SINK(sink)) && Clock::now() < deadline) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_MSECOND);
        if (!sample) continue;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            scene.clear();
            quad.draw(map.data);
            scene.readBack();
            gst_buffer_unmap(buffer, &map);
            ++shown;
        }
        gst_sample_unref(sample);
    }
    const bool ended = gst_app_sink_is_eos(GST_APP_SINK(sink));
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(playbin);
    return ended;
}

// Both sides play the file in the same turns on one scene
// (pairturns::runPair: /ours times both, /baseline reports the times kept
// for it), after at least one untimed play of each. Timed as two benchmarks
// of 3 single plays each, the first play of ours also started the process's
// first pipeline (about 1.1 s against 0.7-0.8 s), and the median of three
// moved with the next play: 0.708 then 0.814 s for ours between two quiet
// full runs, 1.190 then 1.087 for the ratio.
void videoDecodePair(benchmark::State& state, pairturns::Side side) {
    recordMachine(state);
    if (pairturns::replayKept(state, "video_decode_720p", side)) return;
    if (movie().empty() || !platform::media::GstMoviePlayer::available()) return state.SkipWithError("no movie");
    Scene scene(kWidth, kHeight);
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    BareQuad quad;
    bool failed = false;
    uint64_t oursShown = 0, bareShown = 0;
    pairturns::runPair(
        state, "video_decode_720p", side, [&] { failed |= !decodeThroughPlayer(scene, oursShown); },
        [&] { failed |= !decodeThroughAppsink(scene, quad, bareShown); });
    if (failed) state.SkipWithError("a play did not end");
    // Frames of the side's last play.
    state.counters["frames"] = double(side == pairturns::Side::Ours ? oursShown : bareShown);
}

void VideoDecodeOurs(benchmark::State& state) { videoDecodePair(state, pairturns::Side::Ours); }
void VideoDecodeBaseline(benchmark::State& state) { videoDecodePair(state, pairturns::Side::Baseline); }

void VideoDecodeGstLaunch(benchmark::State& state) {
    recordMachine(state);
    if (movie().empty()) return state.SkipWithError("no movie");
    std::string command = "gst-launch-1.0 -q playbin uri=file://" + movie() +
                          " video-sink=\"fakesink sync=false\" audio-sink=\"fakesink sync=false\"";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) return state.SkipWithError("gst-launch-1.0 failed");
    }
}

// Real-time playback of 3 s: the time the main thread spends per shown frame.
void VideoFrameOurs(benchmark::State& state) {
    recordMachine(state);
    if (movie().empty() || !platform::media::GstMoviePlayer::available()) return state.SkipWithError("no movie");
    Scene scene(kWidth, kHeight);
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    for (auto _ : state) {
        auto player = startPlayer(scene, true);
        bool started = false;
        std::vector<double> busy;
        auto end = Clock::now() + std::chrono::seconds(3);
        auto next = Clock::now();
        while (Clock::now() < end) {
            next += std::chrono::microseconds(16667); // a 60 Hz frame loop
            scene.clear(); // the game's frame, not ours
            glFlush();
            uint64_t before = player->view()->frameCount();
            auto t0 = Clock::now();
            player->update();
            scene.composite();
            scene.readBack();
            auto spent = Clock::now() - t0;
            // The frames that brought a new video frame, from the first one
            // (the preroll is not playback).
            if (!started && player->view()->frameCount() > 0) {
                started = true;
            } else if (started && player->view()->frameCount() != before) {
                busy.push_back(std::chrono::duration<double>(spent).count());
            }
            std::this_thread::sleep_until(next);
        }
        state.SetIterationTime(median(busy));
        state.counters["frames"] = double(busy.size());
    }
}

// The same file played in real time by a bare playbin into an appsink set as
// the player's is (sync, two buffers, the newest wins), in the same 60 Hz
// loop: the newest frame pulled, uploaded whole and drawn as one quad. Both
// sides thus share the cores with the same decoder threads; frames decoded
// beforehand would leave the rasterizer's threads the whole machine.
void VideoFrameBaseline(benchmark::State& state) {
    recordMachine(state);
    if (movie().empty() || !platform::media::GstMoviePlayer::available()) return state.SkipWithError("no movie");
    Scene scene(kWidth, kHeight);
    if (!scene.ok()) return state.SkipWithError("no headless GL surface");
    BareQuad quad;
    for (auto _ : state) {
        GstElement* playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* video = gst_parse_bin_from_description(
            "videoconvert ! video/x-raw,format=RGBA ! appsink name=s sync=true max-buffers=2 drop=true", TRUE, nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(video), "s");
        GstElement* audio = gst_element_factory_make("fakesink", nullptr);
        g_object_set(audio, "sync", TRUE, nullptr);
        gchar* uri = gst_filename_to_uri(movie().c_str(), nullptr);
        g_object_set(playbin, "uri", uri, "video-sink", video, "audio-sink", audio, nullptr);
        g_free(uri);
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        uint64_t shown = 0;
        std::vector<double> busy;
        auto end = Clock::now() + std::chrono::seconds(3);
        auto next = Clock::now();
        while (Clock::now() < end) {
            next += std::chrono::microseconds(16667);
            scene.clear();
            glFlush();
            auto t0 = Clock::now();
            GstSample* newest = nullptr;
            while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
                if (newest) gst_sample_unref(newest);
                newest = sample;
            }
            GstMapInfo map;
            bool drawn = false;
            if (newest && gst_buffer_map(gst_sample_get_buffer(newest), &map, GST_MAP_READ)) {
                quad.draw(map.data);
                scene.readBack();
                gst_buffer_unmap(gst_sample_get_buffer(newest), &map);
                drawn = true;
            }
            if (newest) gst_sample_unref(newest);
            auto spent = Clock::now() - t0;
            // As on our side, from the first frame on, which is not counted.
            if (drawn && shown++ > 0) busy.push_back(std::chrono::duration<double>(spent).count());
            std::this_thread::sleep_until(next);
        }
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(sink);
        gst_object_unref(playbin);
        state.SetIterationTime(median(busy));
        state.counters["frames"] = double(busy.size());
    }
}

} // namespace

// An iteration is 5 turns of both sides' plays (about 8 s); five
// repetitions give the median and its extremes.
BENCHMARK(VideoDecodeOurs)->Name("video_decode_720p/ours")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(5)->Apply(pairturns::extremes);
BENCHMARK(VideoDecodeBaseline)->Name("video_decode_720p/baseline")->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1)->Repetitions(5)->Apply(pairturns::extremes);
BENCHMARK(VideoDecodeGstLaunch)->Name("video_decode_720p/gst_launch")->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(3)->UseRealTime();
BENCHMARK(VideoFrameOurs)->Name("video_frame_720p/ours")->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(5)->UseManualTime()->Apply(pairturns::extremes);
BENCHMARK(VideoFrameBaseline)->Name("video_frame_720p/baseline")->Unit(benchmark::kMillisecond)->Iterations(1)
    ->Repetitions(5)->UseManualTime()->Apply(pairturns::extremes);
