/*
 * Shows video frames in a content subview and works out where the picture lies in its container.
 * setVideoFrame hands the pixels to the subview, copied or borrowed, and the subview publishes
 * them as a pixel source with a new generation number. The content rectangle depends on the video
 * size, the bounds and the scaling mode, so setVideoFrame, setViewFrame and setScalingMode all end
 * in layout() when they change one of these.
 */
#include "platform/media/MovieView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <functional>

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {

int& liveViews() {
    static int count = 0;
    return count;
}

// Shows the newest frame. A frame no longer held by the compositor is
// overwritten in place, so playback allocates nothing per frame.
class VideoContentView : public ui::View {
public:
    std::shared_ptr<const PixelSource> pixelSource() const override { return current_; }

    void setFrameData(int width, int height, const uint8_t* rgba, size_t stride) {
        std::shared_ptr<PixelSource> next;
        // A count of 1 means that spare_ alone holds the buffer, so nobody can be reading what is
        // overwritten. Otherwise the old buffer is left to its holder and a new one is made.
        if (spare_ && spare_.use_count() == 1) next = std::move(spare_);
        else next = std::make_shared<PixelSource>();
        spare_.reset();
        next->pixels.width = width;
        next->pixels.height = height;
        // Four bytes a pixel: a frame 640 wide has rows of 2560 bytes. With a stride of 2560 it is
        // copied in one go; with 2688 it goes row by row, leaving out 128 bytes of padding each
        // time.
        const size_t row = size_t(width) * 4;
        next->pixels.pixels.resize(row * size_t(height));
        if (stride == row) {
            std::memcpy(next->pixels.pixels.data(), rgba, row * size_t(height));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(next->pixels.pixels.data() + row * size_t(y), rgba + stride * size_t(y), row);
        }
        // Buffers come round again, so the pointer does not tell a new frame from an old one; the
        // generation does.
        next->generation = ++generation_;
        next->opaque = true; // decoded video has no transparency
        // The reused source may have carried a borrowed frame: its pointer and owner must go, or
        // it would still refer to those pixels.
        next->external = nullptr;
        next->owner.reset();
        // The frame shown until now becomes the next candidate for reuse, so two buffers take
        // turns while their readers let go in time.
        spare_ = std::move(current_);
        current_ = std::move(next);
    }

    // Makes a new source for each frame, since the pixels stay where they are. The owner moves
    // into the source and is released with the last holder of it.
    void setFrameData(int width, int height, const uint8_t* rgba, std::shared_ptr<const void> owner) {
        auto next = std::make_shared<PixelSource>();
        next->pixels.width = width;
        next->pixels.height = height;
        next->external = rgba;
        next->owner = std::move(owner);
        next->generation = ++generation_;
        next->opaque = true;
        spare_.reset();
        current_ = std::move(next);
    }

private:
    std::shared_ptr<PixelSource> current_, spare_;
    uint64_t generation_ = 0;
};

} // namespace

std::shared_ptr<MovieView> MovieView::create() {
    auto view = std::make_shared<MovieView>();
    // Once shared: the subview's superview link is a weak pointer to it.
    view->addSubview(view->content_);
    return view;
}

MovieView::MovieView() : content_(std::make_shared<VideoContentView>()) {
    ++liveViews();
    content_->setName("movie.content");
    setName("movie");
}

MovieView::~MovieView() { --liveViews(); }

int MovieView::liveCount() { return liveViews(); }

int MovieView::inWindowCount() {
    int count = 0;
    std::function<void(const std::shared_ptr<ui::View>&)> visit = [&](const std::shared_ptr<ui::View>& view) {
        if (dynamic_cast<MovieView*>(view.get())) ++count;
        for (auto& sub : view->subviews()) visit(sub);
    };
    for (auto& window : ui::Application::instance().windows()) visit(window);
    return count;
}

void MovieView::setScalingMode(ScalingMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    layout();
}

void MovieView::setViewFrame(ui::Rect frame) {
    setFrame(frame);
    layout();
}

void MovieView::setVideoFrame(int width, int height, const uint8_t* rgba, size_t stride) {
    // A bad frame is ignored: the previous picture stays and the frame count does not rise.
    if (width <= 0 || height <= 0 || !rgba) return;
    bool resized = width != videoWidth_ || height != videoHeight_;
    videoWidth_ = width;
    videoHeight_ = height;
    static_cast<VideoContentView&>(*content_).setFrameData(width, height, rgba, stride);
    ++frames_;
    if (resized) layout();
}

void MovieView::setVideoFrame(int width, int height, const uint8_t* rgba, std::shared_ptr<const void> owner) {
    if (width <= 0 || height <= 0 || !rgba) return;
    bool resized = width != videoWidth_ || height != videoHeight_;
    videoWidth_ = width;
    videoHeight_ = height;
    static_cast<VideoContentView&>(*content_).setFrameData(width, height, rgba, std::move(owner));
    ++frames_;
    if (resized) layout();
}

ui::Rect MovieView::contentFrame() const {
    ui::Rect box = bounds();
    // Before the first frame, or in an empty box, the content covers the whole box; this also
    // keeps zero out of the divisions below.
    if (videoWidth_ <= 0 || videoHeight_ <= 0 || box.width <= 0 || box.height <= 0) return box;
    double aspect = double(videoWidth_) / videoHeight_;
    switch (mode_) {
    case ScalingMode::Fill:
        return box;
    case ScalingMode::None:
        // One unit per video pixel, centred. A video larger than the box gets a negative origin:
        // 1000 wide in a box of 800 starts at -100.
        return {(box.width - videoWidth_) / 2, (box.height - videoHeight_) / 2, double(videoWidth_),
                double(videoHeight_)};
    case ScalingMode::AspectFill:
    case ScalingMode::AspectFit: {
        // Example: a 1920x1080 video (1.78) in a 400x300 box (1.33). The box is narrower than the
        // video, so AspectFit takes the full width: 400x225, 37.5 from the top. AspectFill turns
        // the choice round and takes the full height: about 533x300, starting at about x = -67.
        bool widthBound = (box.width / box.height < aspect) == (mode_ == ScalingMode::AspectFit);
        double w = widthBound ? box.width : box.height * aspect;
        double h = widthBound ? box.width / aspect : box.height;
        return {(box.width - w) / 2, (box.height - h) / 2, w, h};
    }
    }
    return box;
}

void MovieView::layout() {
    ui::Rect content = contentFrame();
    if (!(content_->frame() == content)) content_->setFrame(content);
    // Aspect fill shows only what lies inside.
    setClipsToBounds(mode_ == ScalingMode::AspectFill || mode_ == ScalingMode::None);
}

} // namespace platform::media
