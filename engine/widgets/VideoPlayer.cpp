/*
 * Gates playback commands before passing them to the view wrapper, and hands the wrapper's event
 * numbers to listeners looked up by name. Play, pause, stop and seek reach the wrapper only once a
 * non-empty URL is stored, so setURL has to come first. Events travel the other way, from number
 * to name to the listener map.
 */
#include "engine/widgets/VideoPlayer.h"

#include "engine/files/FileUtils.h"
#include "engine/widgets/UIVideoViewWrapperIos.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <limits>

namespace engine {

namespace {

// Cut toward zero, saturated at the int32 range; NaN gives 0.
int32_t toPoints(float pixels, double scale) {
    // The range checks come before the cast because converting NaN or an out-of-range double to
    // int32_t is undefined. At scale 2, 101 pixels are 50.5 and give 50, while -101 gives -50.
    double points = double(pixels) / scale;
    if (std::isnan(points)) return 0;
    if (points >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (points <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(points);
}

} // namespace

VideoPlayer::VideoPlayer() : _view(std::make_unique<UIVideoViewWrapperIos>(this)) {}

VideoPlayer::~VideoPlayer() {
    // The wrapper was given this player's raw pointer, so it goes while the listeners that
    // onPlayEvent reads still exist.
    _view.reset();
    _listeners.clear();
}

void VideoPlayer::setURL(const std::string& url) {
    // The mark counts anywhere in the text, not just near its start. The wrapper is told which
    // kind it gets: 1 for a stream, 0 for a file path.
    if (url.find("://") != std::string::npos) {
        _url = url;
        _source = 1;
    } else {
        _url = FileUtils::getInstance()->fullPathForFilename(url);
        _source = 0;
    }
    _view->setURL(_source, _url);
}

void VideoPlayer::play() {
    // A play asked for while hidden is dropped, not remembered: a later setVisible(true) only
    // passes the flag on.
    if (!_url.empty() && _visible) _view->play();
}

void VideoPlayer::pause() {
    if (!_url.empty()) _view->pause();
}

void VideoPlayer::stop() {
    if (!_url.empty()) _view->stop();
}

void VideoPlayer::seekTo(float seconds) {
    if (!_url.empty()) _view->seekTo(seconds);
}

float VideoPlayer::currentTime() const { return _view->currentTime(); }

float VideoPlayer::duration() const { return _view->duration(); }

void VideoPlayer::setKeepAspectRatioEnabled(bool enable) {
    if (_keepAspectRatioEnabled == enable) return;
    _keepAspectRatioEnabled = enable;
    _view->setKeepRatioEnabled(enable);
}

void VideoPlayer::setFullScreenEnabled(bool enabled) { _view->setFullScreenEnabled(enabled); }

void VideoPlayer::setVisible(bool visible) {
    _visible = visible;
    _view->setVisible(visible);
}

void VideoPlayer::setFrame(float x, float y, float width, float height) {
    double scale = platform::ui::Application::instance().screenScale();
    // Written as a negation so that a NaN scale falls back to 1 too, like zero and negative ones.
    if (!(scale > 0)) scale = 1;
    _view->setFrame(toPoints(x, scale), toPoints(y, scale), toPoints(width, scale), toPoints(height, scale));
}

void VideoPlayer::addEventListener(const std::string& name, const EventCallback& callback) {
    _listeners[name] = callback;
}

const char* VideoPlayer::eventName(int event) {
    static const char* const names[] = {"play", "pause", "stoped", "ended", "loadedmetadata", "click", "suspend"};
    // The index is the EventType value, so the names must keep that enum's order: 3 (COMPLETED)
    // gives "ended".
    if (event < 0 || event >= int(sizeof names / sizeof names[0])) return nullptr;
    return names[event];
}

void VideoPlayer::onPlayEvent(int event) {
    const char* name = eventName(event);
    if (!name) return;
    auto it = _listeners.find(name);
    // No listener, or an empty one: nothing to call.
    if (it == _listeners.end() || !it->second) return;
    // A copy: the listener may replace itself. The player outlives the call
    // until the frame's release pool drains, since the listener may drop the
    // last script reference and a collection may finalize it meanwhile.
    EventCallback callback = it->second;
    retain();
    callback();
    autorelease();
}

} // namespace engine
