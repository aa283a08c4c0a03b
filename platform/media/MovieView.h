#pragma once
// The movie player's view: a clear container whose content subview shows the
// current video frame (a pixel source of the view layer), fitted inside with
// its aspect ratio kept (AspectFit, letterboxed) or stretched over it (Fill).
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

namespace platform::media {

enum class ScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

class MovieView : public ui::View {
public:
    static std::shared_ptr<MovieView> create();
    MovieView(); // use create(): it adds the content subview
    ~MovieView() override;

    void setScalingMode(ScalingMode mode);
    ScalingMode scalingMode() const { return mode_; }

    // A new frame of straight RGBA rows (`stride` bytes apart). The content
    // takes the frame's size for its aspect ratio.
    void setVideoFrame(int width, int height, const uint8_t* rgba, size_t stride);
    // The same without a copy: tightly packed rows that `owner` keeps alive
    // for as long as the frame is shown or uploaded.
    void setVideoFrame(int width, int height, const uint8_t* rgba, std::shared_ptr<const void> owner);
    int videoWidth() const { return videoWidth_; }
    int videoHeight() const { return videoHeight_; }
    uint64_t frameCount() const { return frames_; }

    // Where the frame is drawn, in this view's bounds.
    ui::Rect contentFrame() const;
    const std::shared_ptr<ui::View>& contentView() const { return content_; }

    // Movie views alive in the process, and those in a window's tree (tests).
    static int liveCount();
    static int inWindowCount();

    // Sets the frame and lays the content out in it.
    void setViewFrame(ui::Rect frame);

private:
    void layout();

    ScalingMode mode_ = ScalingMode::AspectFit;
    std::shared_ptr<ui::View> content_;
    int videoWidth_ = 0, videoHeight_ = 0;
    uint64_t frames_ = 0;
};

} // namespace platform::media
