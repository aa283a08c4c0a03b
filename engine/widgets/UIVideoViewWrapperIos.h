#pragma once
// The video player's platform wrapper: owns the platform movie player (a new
// one per URL), adds its view to the GL view, observes the four movie
// notifications of its own movie player only and a tap on the view, polls
// the player every frame (engine scheduler), and calls the engine object
// back with event numbers. Without a URL it has no movie player and only
// stores the frame and the keep-ratio flag.
//
// Threads: main thread only.

#include "platform/media/MoviePlayer.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class VideoPlayer;

class UIVideoViewWrapperIos {
public:
    explicit UIVideoViewWrapperIos(VideoPlayer* videoPlayer);
    ~UIVideoViewWrapperIos(); // cleanup, then forgets the engine object
    UIVideoViewWrapperIos(const UIVideoViewWrapperIos&) = delete;
    UIVideoViewWrapperIos& operator=(const UIVideoViewWrapperIos&) = delete;

    void setURL(int source, const std::string& url);
    void setFrame(int32_t left, int32_t top, int32_t width, int32_t height);
    void setFullScreenEnabled(bool enabled);
    void play();
    void pause();
    void stop();
    void resume();
    void seekTo(float seconds);
    float currentTime() const;
    float duration() const;
    void setVisible(bool visible);
    void setKeepRatioEnabled(bool enabled);
    bool isPlaying() const;
    bool isFullScreenEnabled() const;
    void cleanup();

    platform::media::MoviePlayer* moviePlayer() const { return _moviePlayer.get(); }
    bool fullscreen() const { return _fullscreen; }
    platform::ui::Rect restoreRect() const { return _restoreRect; }

    // Polls the movie player (the per-frame timer calls it).
    void update();

private:
    void videoFinished();
    void playStateChange();
    void metadataUpdate();
    void loadStateUpdate();
    void handleSingleTap();
    void removeRegisteredObservers();
    platform::ui::Rect windowedFrame() const;

    int32_t _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = false;
    bool _fullscreen = false;
    platform::ui::Rect _restoreRect;
    VideoPlayer* _videoPlayer; // not owned
    std::unique_ptr<platform::media::MoviePlayer> _moviePlayer;
    std::vector<platform::media::MoviePlayer::ObserverToken> _observers;
    // A movie player replaced while it is being polled lives until the poll returns.
    bool _updating = false;
    std::vector<std::unique_ptr<platform::media::MoviePlayer>> _retired;
};

} // namespace engine
