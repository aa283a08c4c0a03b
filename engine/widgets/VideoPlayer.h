#pragma once
// The video player the scripts drive (jsb.VideoPlayer): it keeps the URL,
// the visible and keep-aspect-ratio flags and one listener per event name,
// converts the frame from GL view pixels to points and turns the wrapper's
// event numbers into event names. The wrapper (UIVideoViewWrapperIos) owns
// the platform movie player and its view over the GL view.
//
// Threads: main thread only.

#include "engine/foundation/Ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace engine {

class UIVideoViewWrapperIos;

class VideoPlayer : public Ref {
public:
    using EventCallback = std::function<void()>;

    // Event numbers, as the wrapper raises them.
    enum class EventType { PLAYING = 0, PAUSED, STOPPED, COMPLETED, META_LOADED, CLICKED, READY_TO_PLAY };

    VideoPlayer();
    ~VideoPlayer() override;

    // Contains "://": a stream, kept unchanged; otherwise a file resolved
    // through the search paths.
    virtual void setURL(const std::string& url);
    virtual void play();
    virtual void pause();
    virtual void stop();
    virtual void seekTo(float seconds);
    virtual void setKeepAspectRatioEnabled(bool enable);
    virtual bool isKeepAspectRatioEnabled() const { return _keepAspectRatioEnabled; }
    virtual void setFullScreenEnabled(bool enabled);
    virtual void addEventListener(const std::string& name, const EventCallback& callback);
    virtual void onPlayEvent(int event);
    virtual void setVisible(bool visible);
    // GL view pixels; the wrapper gets points.
    virtual void setFrame(float x, float y, float width, float height);

    float currentTime() const;
    float duration() const;

    const std::string& url() const { return _url; }
    int32_t source() const { return _source; }
    bool isVisible() const { return _visible; }
    UIVideoViewWrapperIos* wrapper() const { return _view.get(); }

    // "play", "pause", "stoped", ...; null outside 0..6.
    static const char* eventName(int event);

private:
    // The view shows once added, so play works before any setVisible.
    bool _visible = true;
    bool _keepAspectRatioEnabled = false;
    std::string _url;
    int32_t _source = 0;
    std::map<std::string, EventCallback> _listeners;
    std::unique_ptr<UIVideoViewWrapperIos> _view;
};

} // namespace engine
