/*
 * Draws an image stretched over the view's whole frame, scaling each axis on its own, so
 * proportions change when the shapes differ.
 */
#include "platform/ui/ImageView.h"

#include <cairo.h>

namespace platform::ui {

std::shared_ptr<ImageView> ImageView::create(Rect frame, std::shared_ptr<Image> image) {
    auto view = std::make_shared<ImageView>(frame);
    view->setImage(std::move(image));
    return view;
}

bool ImageView::setImageFile(const std::string& path) {
    image_ = Image::fromFile(path);
    return image_ != nullptr;
}

void ImageView::drawContent(cairo_t* cr) const {
    if (!image_) return;
    Size size = image_->size();
    if (size.width <= 0 || size.height <= 0) return;
    // Scale to fill, as an image view does by default.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, frame().width, frame().height);
    cairo_clip(cr);
    // Comes after the clip, which is in view points; from here on units are image pixels. A 200 x
    // 100 image in a 100 x 100 frame gets factors 0.5 and 1.
    cairo_scale(cr, frame().width / size.width, frame().height / size.height);
    cairo_set_source_surface(cr, image_->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace platform::ui
