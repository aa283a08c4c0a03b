// engine::VideoPlayer and its wrapper over the fake movie player: the
// Part's own logic (URLs, gates, events, frames, full screen, observers).
// Script-level behaviour is in tests/bundles/video*.
#include "engine/foundation/ReleasePool.h"
#include "engine/widgets/UIVideoViewWrapperIos.h"
#include "engine/widgets/VideoPlayer.h"
#include "platform/media/FakeMoviePlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::VideoPlayer;
using platform::media::FakeMoviePlayer;
using platform::media::MovieNotification;
using platform::media::PlaybackState;
using platform::media::ScalingMode;
using platform::media::SourceType;
using platform::ui::Rect;

// Gives each test a window with a GL view under it, a fake movie player factory and a small file
// on disk to use as the movie. Players are held by raw pointer in `players` and released in
// TearDown, so a test that releases one itself must also take it off that list.
class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be in place before any setURL: fakeOf casts whatever movie player the wrapper
        // holds to this fake type.
        platform::media::setMoviePlayerFactory([] { return std::make_unique<FakeMoviePlayer>(); });
        auto& app = platform::ui::Application::instance();
        // A screen of 375 x 667 points at scale 2. The tests pass setFrame pixels and expect view
        // frames in points, so 400 pixels wide becomes 200.
        app.setScreen({375, 667}, 2);
        window = platform::ui::Window::create(app.screenBounds());
        auto controller = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(controller);
        glView = platform::ui::View::create(app.screenBounds());
        // Movie views are expected to become subviews of this view, and the tests count its
        // subviews to see whether one was left behind.
        glView->setHostsGameFrame(true);
        controller->view()->addSubview(glView);
        window->makeKeyAndVisible();
        app.setDelegateWindow(window);
        // The process id keeps test processes that run at the same time from sharing, and
        // deleting, one file.
        movie = (std::filesystem::temp_directory_path() / ("video-test-" + std::to_string(getpid()) + ".webm")).string();
        // The fake plays by being told to advance, so the content does not matter. The file only
        // has to exist, because a path that is not found is stored as an empty URL.
        std::ofstream(movie) << "not really a movie";
    }
    void TearDown() override {
        // The players go first, while the factory and the movie file are still there; then the
        // pool is cleared of anything they left in it.
        for (VideoPlayer* p : players) p->release();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
        // The factory is global to the process, so the fake must not stay installed for later
        // tests.
        platform::media::setMoviePlayerFactory(nullptr);
        std::filesystem::remove(movie);
    }

    // A player whose listeners append their event names to `heard`.
    VideoPlayer* makePlayer(std::vector<std::string>* heard) {
        // `heard` is captured by pointer and must stay valid for as long as the player can raise
        // events.
        auto* p = new VideoPlayer();
        players.push_back(p);
        // Codes 0 to 6 are the named events; 3 is "ended". Listening to all of them lets a test
        // compare the whole sequence and so notice an event too many.
        for (int e = 0; e <= 6; ++e) {
            std::string name = VideoPlayer::eventName(e);
            p->addEventListener(name, [heard, name] { heard->push_back(name); });
        }
        return p;
    }
    // Null until setURL has created a movie player. A second setURL replaces the movie player, so
    // a pointer kept from before it must not be used again.
    static FakeMoviePlayer* fakeOf(VideoPlayer* p) {
        return static_cast<FakeMoviePlayer*>(p->wrapper()->moviePlayer());
    }

    platform::ui::TestDriver driver;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::View> glView;
    // Every player the fixture must release, in order of creation.
    std::vector<VideoPlayer*> players;
    std::string movie;
};

TEST_F(VideoPlayerTest, UrlsWithSchemeAreStreamsTheRestFiles) {
    struct Case {
        std::string url;
        // 1 for a URL that contains "://", 0 for one taken as a file path.
        int source;
        std::string stored; // "<movie>": the full path of the test file
        SourceType type;
    };
    // The last case has only one slash, so it does not contain "://". It is looked up as a file,
    // not found, and stored as an empty path.
    const Case cases[] = {
        {"http://127.0.0.1:8000/a.mp4", 1, "http://127.0.0.1:8000/a.mp4", SourceType::Streaming},
        {"weird-scheme://x y", 1, "weird-scheme://x y", SourceType::Streaming},
        {"clip.mp4?from=a://b", 1, "clip.mp4?from=a://b", SourceType::Streaming}, // "://" anywhere
        {"<movie>", 0, "<movie>", SourceType::File},
        {"missing-movie.mp4", 0, "", SourceType::File}, // not found: an empty path
        {"http:/one-slash.mp4", 0, "", SourceType::File},
    };
    for (const Case& c : cases) {
        std::vector<std::string> heard;
        VideoPlayer* p = makePlayer(&heard);
        // The full path is known only at run time, so the table carries a placeholder that is
        // replaced here.
        std::string url = c.url == "<movie>" ? movie : c.url;
        std::string stored = c.stored == "<movie>" ? movie : c.stored;
        p->setURL(url);
        EXPECT_EQ(p->source(), c.source) << c.url;
        EXPECT_EQ(p->url(), stored) << c.url;
        // A movie player is expected even for a missing file. The assertion stops the test before
        // the lines below dereference a null pointer.
        ASSERT_NE(fakeOf(p), nullptr);
        EXPECT_EQ(fakeOf(p)->sourceType, c.type) << c.url;
        EXPECT_EQ(fakeOf(p)->contentURL, stored) << c.url;
        // The source has to be set before the movie player is told to prepare it, so the order of
        // the first two calls is checked.
        EXPECT_EQ(fakeOf(p)->calls.front(), "setContentURL");
        EXPECT_EQ(fakeOf(p)->calls.at(1), "prepareToPlay");
        EXPECT_EQ(fakeOf(p)->view()->superview(), glView) << "the movie view lies on the GL view";
    }
}

TEST_F(VideoPlayerTest, CallsAreGatedByUrlAndVisibility) {
    struct Case {
        bool url;
        bool visible;
        // With a usable URL and a visible view, play, pause and seekTo give one call each and stop
        // gives two, "pause" and "seek". That makes five calls for four methods, while only three
        // events are raised because seeking has none.
        std::vector<std::string> reaching; // movie player calls after setURL's two
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {true, true, {"play", "pause", "seek", "pause", "seek"}, {"play", "pause", "stoped"}},
        // setVisible(false) pauses whatever the URL; play does nothing.
        {true, false, {"pause", "pause", "seek", "pause", "seek"}, {"stoped"}},
        // No usable URL (a missing file): only setVisible reaches the movie player.
        {false, true, {}, {}},
        {false, false, {"pause"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> heard;
        VideoPlayer* p = makePlayer(&heard);
        p->setURL(c.url ? movie : "missing-movie.mp4");
        // In the hidden case with a URL, the first "pause" comes from here and the second from
        // p->pause(). Neither raises an event, as play was refused and nothing is playing.
        if (!c.visible) p->setVisible(false); // hides, then pauses (nothing plays yet)
        p->play();
        p->pause();
        p->seekTo(1.5f);
        p->stop();
        // A copy, so that cutting the start off does not change the fake's own record.
        auto calls = fakeOf(p)->calls;
        // Drops "setContentURL" and "prepareToPlay", which setURL makes in every case.
        calls.erase(calls.begin(), calls.begin() + 2);
        EXPECT_EQ(calls, c.reaching) << c.url << c.visible;
        EXPECT_EQ(heard, c.events) << c.url << c.visible;
        EXPECT_EQ(fakeOf(p)->view()->isHidden(), !c.visible);
    }
}

TEST_F(VideoPlayerTest, StopAlwaysSaysStopedPauseOnlyWhilePlaying) {
    std::vector<std::string> heard;
    VideoPlayer* p = makePlayer(&heard);
    p->setURL(movie);
    // Stopping a movie that never played still raises "stoped", while the pause after it raises
    // nothing.
    p->stop();
    p->pause();
    p->play();
    // Moves the fake's position by hand, so the test needs no real time to pass.
    fakeOf(p)->advance(0.75);
    p->pause();
    p->pause();
    EXPECT_FLOAT_EQ(p->currentTime(), 0.75f);
    p->stop();
    p->stop();
    // Seven calls, five events: the pause before play and the second pause in a row are the silent
    // ones.
    EXPECT_EQ(heard, (std::vector<std::string>{"stoped", "play", "pause", "stoped", "stoped"}));
    EXPECT_FLOAT_EQ(p->currentTime(), 0.0f) << "stop leaves the position at 0";
    // Hiding a playing movie pauses it, with "pause".
    heard.clear();
    p->play();
    p->setVisible(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"play", "pause"}));
}

TEST_F(VideoPlayerTest, NotificationsBecomeEvents) {
    std::vector<std::string> heard;
    VideoPlayer* p = makePlayer(&heard);
    p->setURL(movie);
    FakeMoviePlayer* fake = fakeOf(p);
    // Learning the duration is what raises "loadedmetadata".
    fake->setDurationAndNotify(2);
    fake->setLoadStateAndNotify(platform::media::LoadPlayable | platform::media::LoadPlaythroughOK); // 3: nothing
    p->play();
    // Runs past the duration of 2. The movie player turns to Paused on the way, yet the player
    // must report only "ended" and no "pause".
    fake->advance(2.5); // to the end: Paused, then finished
    // One load flag alone raises "suspend", whereas both flags together, as above, raise nothing.
    fake->setLoadStateAndNotify(platform::media::LoadPlaythroughOK);
    EXPECT_EQ(heard, (std::vector<std::string>{"loadedmetadata", "play", "ended", "suspend"}));
    EXPECT_FLOAT_EQ(p->duration(), 2.0f);
    // A finish while stopped raises nothing.
    heard.clear();
    // Stops the fake directly rather than through the player, which would add a "stoped" event.
    fake->stop();
    fake->emit(MovieNotification::PlaybackDidFinish);
    EXPECT_TRUE(heard.empty());
    // A tap on the view is "click".
    p->setFrame(100, 100, 200, 200);
    p->play();
    // Drops the "play" event so that only the tap is compared.
    heard.clear();
    ASSERT_TRUE(driver.tap(fake->view()));
    EXPECT_EQ(heard, (std::vector<std::string>{"click"}));
}

TEST_F(VideoPlayerTest, EachPlayerHearsOnlyItsOwnMovie) {
    std::vector<std::string> heardA, heardB;
    VideoPlayer* a = makePlayer(&heardA);
    VideoPlayer* b = makePlayer(&heardB);
    a->setURL(movie);
    b->setURL(movie);
    // Only b plays. If b reacted to a's notifications, it would show either as an event in heardB
    // or as b being paused.
    b->play();
    heardB.clear();
    fakeOf(a)->setDurationAndNotify(3);
    fakeOf(a)->setLoadStateAndNotify(platform::media::LoadPlayable);
    EXPECT_EQ(heardA, (std::vector<std::string>{"loadedmetadata", "suspend"}));
    EXPECT_TRUE(heardB.empty()) << "another player's movie raised events";
    EXPECT_EQ(fakeOf(b)->state, PlaybackState::Playing) << "another player's load change paused this one";
    EXPECT_EQ(fakeOf(a)->calls.back(), "pause") << "its own load change pauses a movie that is not playing";
}

TEST_F(VideoPlayerTest, MissingOrEmptyListenersAndUnknownEventsDoNothing) {
    // Built without makePlayer, so that the events not named below have no listener at all.
    auto* p = new VideoPlayer();
    players.push_back(p);
    int calls = 0;
    // An empty callback. The loop below raises every named event but "ended", so this entry is
    // reached and has to be passed over.
    p->addEventListener("play", VideoPlayer::EventCallback());
    p->addEventListener("ended", [&calls] { ++calls; });
    p->addEventListener("ended", [&calls] { calls += 10; }); // replaces
    // Everything except 3: the other named codes, and -1, 7 and 1000 from outside the range.
    for (int e : {-1, 0, 1, 2, 4, 5, 6, 7, 1000}) p->onPlayEvent(e);
    EXPECT_EQ(calls, 0);
    p->onPlayEvent(3);
    // 10 means that the second listener alone ran; 1 would mean the first was kept, and 11 that
    // both were.
    EXPECT_EQ(calls, 10);
    // Without a movie player there is no time to report, and -1 says so.
    EXPECT_FLOAT_EQ(p->currentTime(), -1);
    EXPECT_FLOAT_EQ(p->duration(), -1);
}

TEST_F(VideoPlayerTest, FramesArePointsActOnceAndSaturate) {
    std::vector<std::string> heard;
    VideoPlayer* p = makePlayer(&heard);
    p->setFrame(101, 201, 400, 300); // before the URL: stored, applied at play
    p->setURL(movie);
    auto view = fakeOf(p)->view();
    p->play();
    // 101 / 2 is 50.5 and 201 / 2 is 100.5, which become 50 and 100.
    EXPECT_EQ(view->frame(), (Rect{50, 100, 200, 150})) << "pixels / scale 2, cut toward zero";
    p->setFrame(0, 0, 100, 100);
    // A change of frame saves the frame the view had before it.
    EXPECT_EQ(p->wrapper()->restoreRect(), (Rect{50, 100, 200, 150}));
    // Moves the view behind the player's back, so that a repeated setFrame that did any work would
    // be seen to move it again.
    view->setFrame({1, 2, 3, 4});
    p->setFrame(0, 0, 100, 100); // the same frame: nothing happens
    EXPECT_EQ(view->frame(), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(p->wrapper()->restoreRect(), (Rect{50, 100, 200, 150}));
    const float inf = std::numeric_limits<float>::infinity();
    // Values no 32-bit integer can hold: they stop at the nearest limit, and NaN becomes 0. 1e30
    // is still far too large after division by the scale.
    p->setFrame(inf, -inf, 1e30f, NAN);
    // A double holds both limits exactly; a float would round the upper one.
    const double big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(view->frame(), (Rect{big, small, big, 0}));
}

TEST_F(VideoPlayerTest, FullScreen) {
    std::vector<std::string> heard;
    VideoPlayer* p = makePlayer(&heard);
    p->setKeepAspectRatioEnabled(true);
    p->setFullScreenEnabled(true); // no movie player yet: forgotten
    p->setFrame(20, 40, 200, 100);
    p->setURL(movie);
    FakeMoviePlayer* fake = fakeOf(p);
    // The keep-ratio setting made before setURL is remembered and applied to the new movie player,
    // unlike the full-screen request.
    EXPECT_EQ(fake->scalingMode(), ScalingMode::AspectFit);
    p->play();
    EXPECT_EQ(fake->view()->frame(), (Rect{10, 20, 100, 50})) << "the windowed frame, not the screen";
    p->setFullScreenEnabled(true);
    EXPECT_EQ(fake->view()->frame(), (Rect{0, 0, 375, 667}));
    EXPECT_EQ(fake->scalingMode(), ScalingMode::Fill);
    // As with any change of frame, the view's current frame is saved as the one to restore. Here
    // that is the full-screen one, which is why leaving full screen below does not shrink the
    // view.
    p->setFrame(0, 0, 50, 50); // stored; the view stays full screen
    EXPECT_EQ(fake->view()->frame(), (Rect{0, 0, 375, 667}));
    p->setFullScreenEnabled(false);
    EXPECT_EQ(fake->view()->frame(), (Rect{0, 0, 375, 667})) << "back to the frame before the last change";
    EXPECT_EQ(fake->scalingMode(), ScalingMode::AspectFit);
    p->play();
    EXPECT_EQ(fake->view()->frame(), (Rect{0, 0, 25, 25})) << "the next play uses the windowed frame";
    // An equal keep-ratio value does not reach the wrapper.
    fake->setScalingMode(ScalingMode::None);
    p->setKeepAspectRatioEnabled(true);
    EXPECT_EQ(fake->scalingMode(), ScalingMode::None);
    p->setKeepAspectRatioEnabled(false);
    EXPECT_EQ(fake->scalingMode(), ScalingMode::Fill);
}

TEST_F(VideoPlayerTest, ANewUrlReplacesTheMoviePlayerAndItsView) {
    std::vector<std::string> heard;
    VideoPlayer* p = makePlayer(&heard);
    p->setURL(movie);
    // The fake's list keeps a slot for each movie player ever made and sets it to null when that
    // one is destroyed, so the index stays valid after the replacement.
    size_t first = FakeMoviePlayer::instances().size() - 1;
    // Kept so that the old view can be asked for its superview after its movie player is gone.
    auto firstView = fakeOf(p)->view();
    p->setURL("http://127.0.0.1:1/b.webm");
    EXPECT_EQ(firstView->superview(), nullptr);
    EXPECT_EQ(FakeMoviePlayer::instances().at(first), nullptr) << "the old movie player is gone";
    EXPECT_EQ(glView->subviews().size(), 1u);
    p->release();
    // The player has been released already; leaving it in the list would make TearDown release it
    // a second time.
    players.clear();
    EXPECT_TRUE(glView->subviews().empty()) << "the player's end removes its view";
}

} // namespace
