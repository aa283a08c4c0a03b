/*
 * Runs one platform movie player at a time and reports what happens to it to the engine's
 * VideoPlayer. setURL builds the player, its view, the observers, the tap handler and the
 * per-frame poll, and cleanup takes the same things down, so a change to one needs its counterpart
 * in the other. Events reach the engine object from the player's notifications and also straight
 * from pause and stop. An engine callback may come back into this object and replace the player,
 * which is why some methods test _moviePlayer again.
 */
#include "engine/widgets/UIVideoViewWrapperIos.h"

#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/widgets/VideoPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace engine {

namespace {

using platform::media::MovieNotification;
using platform::media::MoviePlayer;
using platform::media::PlaybackState;
using platform::media::ScalingMode;
using platform::media::SourceType;
using platform::ui::Rect;
using platform::ui::View;

// Together with the wrapper's address this identifies the poll timer; scheduling and unscheduling
// must use the same pair.
const char* const kUpdateKey = "VideoPlayer";

// Searches depth first, the view itself before its subviews, and gives null when no view hosts the
// frame. The view passed in must not be null.
std::shared_ptr<View> findGameView(const std::shared_ptr<View>& view) {
    if (view->hostsGameFrame()) return view;
    for (auto& sub : view->subviews())
        if (auto found = findGameView(sub)) return found;
    return nullptr;
}

// The GL view: the view hosting the game frame in the delegate's window.
std::shared_ptr<View> glView() {
    auto window = platform::ui::Application::instance().delegateWindow();
    return window ? findGameView(window) : nullptr;
}

Rect mainScreenBounds() { return platform::ui::Application::instance().screenBounds(); }

} // namespace

UIVideoViewWrapperIos::UIVideoViewWrapperIos(VideoPlayer* videoPlayer) : _videoPlayer(videoPlayer) {}

// The observers, tap handler and timer all capture this, so they have to be gone before the object
// is.
UIVideoViewWrapperIos::~UIVideoViewWrapperIos() {
    cleanup();
    _videoPlayer = nullptr;
}

Rect UIVideoViewWrapperIos::windowedFrame() const {
    return {double(_left), double(_top), double(_width), double(_height)};
}

// Source 1 means streaming and any other number a file. The stored frame is not applied to the new
// view here; play does that.
void UIVideoViewWrapperIos::setURL(int source, const std::string& url) {
    // The old player's observers and timer must go first, or they would go on calling into this
    // wrapper beside the new ones.
    cleanup();
    _moviePlayer = platform::media::createMoviePlayer();
    MoviePlayer& player = *_moviePlayer;
    player.setContentURL(source == 1 ? SourceType::Streaming : SourceType::File, url);
    player.prepareToPlay();
    auto view = player.view();
    view->setUserInteractionEnabled(true);
    view->setBackgroundColor(platform::ui::Color::clear());
    for (auto& sub : view->subviews()) sub->setBackgroundColor(platform::ui::Color::clear());
    player.setScalingMode(_keepRatioEnabled ? ScalingMode::AspectFit : ScalingMode::Fill);
    if (auto gl = glView()) gl->addSubview(view);
    // Only this wrapper's own movie player is observed, for every kind.
    _observers = {
        MoviePlayer::addObserver(MovieNotification::PlaybackDidFinish, &player, [this](MoviePlayer&) { videoFinished(); }),
        MoviePlayer::addObserver(MovieNotification::PlaybackStateDidChange, &player,
                                 [this](MoviePlayer&) { playStateChange(); }),
        MoviePlayer::addObserver(MovieNotification::DurationAvailable, &player, [this](MoviePlayer&) { metadataUpdate(); }),
        MoviePlayer::addObserver(MovieNotification::LoadStateDidChange, &player,
                                 [this](MoviePlayer&) { loadStateUpdate(); }),
    };
    view->setTapHandler([this] { handleSingleTap(); });
    if (auto scheduler = getEngineScheduler())
        scheduler->scheduleForever([this](float) { update(); }, this, 0, false, kUpdateKey);
}

// A callback raised during the poll may call setURL or cleanup, which would destroy the player
// whose update is still running. While _updating is set, cleanup moves that player to _retired
// instead, and it is freed here once the call has returned.
void UIVideoViewWrapperIos::update() {
    if (!_moviePlayer) return;
    _updating = true;
    _moviePlayer->update();
    _updating = false;
    _retired.clear();
}

void UIVideoViewWrapperIos::setFrame(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (left == _left && top == _top && width == _width && height == _height) return;
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    // Without a player the numbers are only stored, and play applies them later: setFrame(0, 0,
    // 320, 180) before setURL still places the video.
    if (!_moviePlayer) return;
    auto view = _moviePlayer->view();
    _restoreRect = view->frame();
    view->setViewFrame(_fullscreen ? mainScreenBounds() : windowedFrame());
}

void UIVideoViewWrapperIos::setFullScreenEnabled(bool enabled) {
    if (!_moviePlayer) return; // not remembered
    auto view = _moviePlayer->view();
    if (enabled) {
        _fullscreen = true;
        _moviePlayer->setScalingMode(ScalingMode::Fill);
        view->setViewFrame(mainScreenBounds());
    } else {
        _fullscreen = false;
        // Called with the value already stored, for its effect on the player: it puts back the
        // scaling mode that full screen replaced with Fill.
        setKeepRatioEnabled(_keepRatioEnabled);
        view->setViewFrame(_restoreRect);
    }
}

// Sets scaling and frame again on each call, because a player made by setURL has not yet received
// the stored frame or the full-screen state.
void UIVideoViewWrapperIos::play() {
    if (!_moviePlayer) return;
    auto view = _moviePlayer->view();
    if (_fullscreen) {
        _moviePlayer->setScalingMode(ScalingMode::Fill);
        view->setViewFrame(mainScreenBounds());
    } else {
        setKeepRatioEnabled(_keepRatioEnabled);
        view->setViewFrame(windowedFrame());
    }
    _moviePlayer->play(); // "play" comes with the state change
}

// The event goes out before the player is paused, since the test asks for a player that is still
// playing. Pausing one that is not playing sends no event.
void UIVideoViewWrapperIos::pause() {
    if (!_moviePlayer) return;
    if (_moviePlayer->playbackState() == PlaybackState::Playing && _videoPlayer)
        _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::PAUSED));
    // The handler just called may have removed the player, hence the second test.
    if (_moviePlayer) _moviePlayer->pause();
}

// Pauses and rewinds instead of stopping the platform player, so the same player can be started
// again by play. It calls the player's pause directly, so the engine sees STOPPED without a PAUSED
// before it, even if nothing was playing.
void UIVideoViewWrapperIos::stop() {
    if (!_moviePlayer) return;
    _moviePlayer->pause();
    seekTo(0);
    if (_videoPlayer) _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::STOPPED));
}

// Acts only on a paused player; in any other state the call does nothing.
void UIVideoViewWrapperIos::resume() {
    if (_moviePlayer && _moviePlayer->playbackState() == PlaybackState::Paused) _moviePlayer->play();
}

void UIVideoViewWrapperIos::seekTo(float seconds) {
    if (_moviePlayer) _moviePlayer->setCurrentPlaybackTime(seconds);
}

float UIVideoViewWrapperIos::currentTime() const {
    if (!_moviePlayer) return -1;
    double position = _moviePlayer->currentPlaybackTime();
    // A position that is not a number is reported as -1, the same as having no player.
    return std::isnan(position) ? -1.0f : float(position);
}

float UIVideoViewWrapperIos::duration() const {
    if (!_moviePlayer) return -1;
    return float(_moviePlayer->duration());
}

void UIVideoViewWrapperIos::setVisible(bool visible) {
    if (!_moviePlayer) return;
    _moviePlayer->view()->setHidden(!visible);
    // Hiding also pauses, with its event, but showing again does not resume.
    if (!visible) pause();
}

void UIVideoViewWrapperIos::setKeepRatioEnabled(bool enabled) {
    _keepRatioEnabled = enabled;
    // The flag is kept without a player too, and setURL applies it to the next one.
    if (_moviePlayer) _moviePlayer->setScalingMode(enabled ? ScalingMode::AspectFit : ScalingMode::Fill);
}

bool UIVideoViewWrapperIos::isPlaying() const {
    return _moviePlayer && _moviePlayer->playbackState() == PlaybackState::Playing;
}

bool UIVideoViewWrapperIos::isFullScreenEnabled() const { return _moviePlayer && _moviePlayer->isFullscreen(); }

void UIVideoViewWrapperIos::removeRegisteredObservers() {
    for (auto token : _observers) MoviePlayer::removeObserver(token);
    _observers.clear();
}

// Does nothing without a player, so it can be called repeatedly. The observers are removed before
// the stop, so a notification the stop raises does not reach the engine object.
void UIVideoViewWrapperIos::cleanup() {
    if (!_moviePlayer) return;
    removeRegisteredObservers();
    if (auto scheduler = getEngineScheduler()) scheduler->unschedule(kUpdateKey, this);
    _moviePlayer->stop();
    _moviePlayer->view()->setTapHandler(nullptr);
    _moviePlayer->view()->removeFromSuperview();
    // After the move the pointer is null and the reset below does nothing; outside a poll that
    // reset destroys the player at once.
    if (_updating) _retired.push_back(std::move(_moviePlayer));
    _moviePlayer.reset();
}

// Only the change to playing is passed on; the paused and stopped events come from pause and stop
// themselves.
void UIVideoViewWrapperIos::playStateChange() {
    if (_moviePlayer && _moviePlayer->playbackState() == PlaybackState::Playing && _videoPlayer)
        _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::PLAYING));
}

void UIVideoViewWrapperIos::videoFinished() {
    // An end reported while the player is already stopped does not count as a completed playback.
    if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() != PlaybackState::Stopped)
        _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::COMPLETED));
}

void UIVideoViewWrapperIos::metadataUpdate() {
    if (_videoPlayer) _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::META_LOADED));
}

void UIVideoViewWrapperIos::loadStateUpdate() {
    if (!_moviePlayer) return;
    uint32_t load = _moviePlayer->loadState();
    if (load != platform::media::LoadPlayable && load != platform::media::LoadPlaythroughOK) return;
    if (_moviePlayer->playbackState() != PlaybackState::Playing) _moviePlayer->pause();
    // This can be sent more than once for a URL, as each change of load state that passes the test
    // above gets here.
    if (_videoPlayer) _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::READY_TO_PLAY));
}

void UIVideoViewWrapperIos::handleSingleTap() {
    if (_videoPlayer) _videoPlayer->onPlayEvent(int(VideoPlayer::EventType::CLICKED));
}

} // namespace engine
