#pragma once
// A view that shows an image scaled to fill its bounds.
//
// Threads: main thread only.

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(Rect frame = {}, std::shared_ptr<Image> image = nullptr);
    explicit ImageView(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); setNeedsDisplay(); }
    // Loads a PNG file; false (and no image) when it cannot.
    bool setImageFile(const std::string& path);

    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return image_ != nullptr; }

private:
    std::shared_ptr<Image> image_;
};

} // namespace platform::ui
