/*
 * Draws view trees with cairo into images or into surfaces the caller supplies. The entry points
 * prepare a target, set the scale from points to pixels and hand over to drawView(), which walks a
 * tree depth first, parents before children. In overlay mode, views with pixels of their own leave
 * transparent holes for a compositor that draws those pixels beneath. Finished images leave as
 * straight RGBA, whereas cairo works with premultiplied colour, so toRgba() converts at the end.
 */
#include "platform/ui/Renderer.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cairo.h>

#include <cmath>

namespace platform::ui {

namespace {

// Owns an image surface and its context for one drawing. The destructor releases both, so early
// returns need no cleanup.
struct Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Surface(int width, int height) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr = cairo_create(surface);
    }
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // cairo reports failure through a status instead of a null pointer, and a context made on a
    // failed surface carries that error, so this one test covers both.
    bool ok() const { return cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
};

// cairo's premultiplied native-endian ARGB to straight RGBA bytes.
RgbaImage toRgba(cairo_surface_t* surface) {
    // cairo may hold back drawing; flushing is required before its pixel memory is read directly.
    cairo_surface_flush(surface);
    RgbaImage image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    image.pixels.resize(size_t(image.width) * image.height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        // Source rows are stride bytes apart, which may be more than width * 4, while the output
        // rows are packed.
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint8_t* out = image.pixels.data() + size_t(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x, out += 4) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            // Divides the alpha back out, rounding to nearest: a stored 64 at alpha 128 gives (64
            // * 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero,
            // so it gives 0.
            auto straight = [a](uint32_t c) { return a ? uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)) : uint8_t(0); };
            out[0] = straight((p >> 16) & 0xff);
            out[1] = straight((p >> 8) & 0xff);
            out[2] = straight(p & 0xff);
            out[3] = uint8_t(a);
        }
    }
    return image;
}

// Only adds the path; the caller fills, clips or strokes it. The radius is limited to half the
// shorter side, so 30 on a 100x20 box becomes 10.
void roundedRect(cairo_t* cr, double width, double height, double radius) {
    radius = std::min({radius, width * 0.5, height * 0.5});
    if (radius <= 0) {
        cairo_rectangle(cr, 0, 0, width, height);
        return;
    }
    // Without a new sub-path cairo would draw a line from an earlier current point to the first
    // arc.
    cairo_new_sub_path(cr);
    // Four quarter circles, clockwise from the top right since y points down; cairo joins them
    // with the straight edges.
    cairo_arc(cr, width - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, width - radius, height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool treeHostsGameFrame(const View& view) {
    // A hidden view hides its whole subtree, so a host inside it does not count.
    if (view.isHidden()) return false;
    if (view.hostsGameFrame()) return true;
    for (auto& sub : view.subviews())
        if (treeHostsGameFrame(*sub)) return true;
    return false;
}

// Moves to the view's origin, its transform applied about its anchor point.
void place(cairo_t* cr, const View& view, bool atOrigin) {
    Rect frame = view.frame();
    // atOrigin drops the frame's offset, for a view drawn alone in its own image.
    if (!atOrigin) cairo_translate(cr, frame.x, frame.y);
    if (!view.transform().isIdentity()) {
        const AffineTransform& t = view.transform();
        double ax = frame.width * view.anchorPoint().x, ay = frame.height * view.anchorPoint().y;
        // Points go through these calls in reverse: the anchor is moved to the origin,
        // transformed, and moved back. Scaling a 100x100 view by 2 about its centre puts its
        // corner at (-50, -50).
        cairo_translate(cr, ax, ay);
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
        cairo_translate(cr, -ax, -ay);
    }
}

// `ownAlpha` false: the view is drawn opaque (the compositor applies its
// alpha); `subviews` false: only the view's own drawing.
void drawView(cairo_t* cr, const View& view, const Image* gameFrame, bool atOrigin, bool overlay = false,
              bool ownAlpha = true, bool subviews = true) {
    if (view.isHidden() || view.alpha() <= 0) return;
    // A singular transform (a scale of 0) shows nothing, and cairo refuses it.
    if (!view.transform().invertible()) return;
    Rect frame = view.frame();
    // A negative size shows nothing (cairo would fill it mirrored).
    if (frame.width < 0 || frame.height < 0) return;
    // Paired with the restore at the end, so this view's transform and clip do not reach its
    // siblings.
    cairo_save(cr);
    place(cr, view, atOrigin);
    bool grouped = ownAlpha && view.alpha() < 1;
    // The view and its subviews are drawn into a group at full strength and blended once at the
    // end. Applying alpha to each drawing instead would let overlapping subviews show through one
    // another.
    if (grouped) cairo_push_group(cr);
    // This clip stays in force for everything below, including the subviews and the border.
    if (view.clipsToBounds()) {
        roundedRect(cr, frame.width, frame.height, view.cornerRadius());
        cairo_clip(cr);
    }
    Color background = view.backgroundColor();
    if (background.a > 0) {
        roundedRect(cr, frame.width, frame.height, view.cornerRadius());
        cairo_set_source_rgba(cr, background.r, background.g, background.b, background.a);
        cairo_fill(cr);
    }
    if (view.hostsGameFrame() && gameFrame) {
        Size size = gameFrame->size();
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, frame.width, frame.height);
        cairo_clip(cr);
        // Maps the frame's pixels onto the view's points: 960 pixels across a 320-point view give
        // a scale of 1/3.
        cairo_scale(cr, frame.width / size.width, frame.height / size.height);
        cairo_set_source_surface(cr, gameFrame->surface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // The pixels are read from the source's external memory when that is set, otherwise from its
    // own vector, and are stretched to the view's size.
    if (auto source = view.pixelSource(); source && !source->pixels.empty()) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, frame.width, frame.height);
        cairo_clip(cr);
        // Clears instead of painting; the restore below brings back the previous operator along
        // with the clip.
        if (overlay) {
            // The compositor draws these pixels itself, under this hole.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
        } else if (auto pixels = Image::fromRgba(
                       source->external ? RgbaImage{source->pixels.width, source->pixels.height,
                                                    std::vector<uint8_t>(source->external,
                                                                         source->external + size_t(source->pixels.width) *
                                                                                                source->pixels.height * 4)}
                                        : source->pixels)) {
            Size size = pixels->size();
            cairo_scale(cr, frame.width / size.width, frame.height / size.height);
            cairo_set_source_surface(cr, pixels->surface(), 0, 0);
            cairo_paint(cr);
        }
        cairo_restore(cr);
    }
    // The view's own content lies over its background and pixels but under its subviews, and is
    // not shifted by the scroll offset.
    view.drawContent(cr);
    Point scroll = view.boundsOrigin();
    cairo_save(cr);
    // Scrolling moves only the subviews: a bounds origin of y = 100 draws them 100 points higher,
    // while the background and border stay put.
    cairo_translate(cr, -scroll.x, -scroll.y);
    // ownAlpha is not passed on, so subviews apply their own alpha even when the compositor
    // handles this view's.
    if (subviews)
        for (auto& sub : view.subviews()) drawView(cr, *sub, gameFrame, false, overlay);
    cairo_restore(cr);
    if (double border = view.borderWidth(); border > 0 && view.borderColor().a > 0) {
        Color c = view.borderColor();
        cairo_save(cr);
        // A stroke is centred on its path, so the path is moved in by half the border. A 4-point
        // border on a 100-point width runs from 2 to 98 and covers 0 to 4 and 96 to 100, with a
        // corner radius of 8 reduced to 6.
        cairo_translate(cr, border * 0.5, border * 0.5);
        roundedRect(cr, std::max(0.0, frame.width - border), std::max(0.0, frame.height - border),
                    std::max(0.0, view.cornerRadius() - border * 0.5));
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_set_line_width(cr, border);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    if (grouped) {
        // Reached with the same `grouped` value as the push above; the two must stay paired.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alpha());
    }
    cairo_restore(cr);
}

} // namespace

RgbaImage Renderer::renderWindows(const std::vector<std::shared_ptr<Window>>& windows, Size screen, int pixelWidth,
                                  int pixelHeight, const RgbaImage* gameFrame) {
    FAIL_IF(pixelWidth <= 0 || pixelHeight <= 0 || screen.width <= 0 || screen.height <= 0, {},
            "bad target %dx%d for %gx%g points", pixelWidth, pixelHeight, screen.width, screen.height);
    std::shared_ptr<Image> frameImage;
    if (gameFrame) {
        // The frame is painted pixel for pixel, before any scaling, so its size must match the
        // target exactly.
        FAIL_IF(gameFrame->width != pixelWidth || gameFrame->height != pixelHeight, {}, "game frame %dx%d, target %dx%d",
                gameFrame->width, gameFrame->height, pixelWidth, pixelHeight);
        frameImage = Image::fromRgba(*gameFrame);
        if (!frameImage) return {};
    }
    Surface target(pixelWidth, pixelHeight);
    FAIL_IF(!target.ok(), {}, "cannot make a %dx%d surface", pixelWidth, pixelHeight);
    cairo_t* cr = target.cr;
    bool hosted = false;
    // Looks through all windows first, because the answer decides what goes beneath the first one
    // drawn.
    for (auto& window : windows) hosted = hosted || (window && treeHostsGameFrame(*window));
    if (frameImage) {
        // With a game view in the tree the frame shows only through it (with its
        // alpha, over black); without one the windows float over the frame.
        if (hosted) {
            cairo_set_source_rgb(cr, 0, 0, 0);
        } else {
            cairo_set_source_surface(cr, frameImage->surface(), 0, 0);
        }
        // SOURCE replaces the target's pixels, alpha included, instead of blending. OVER must be
        // back before the windows are drawn.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    // From here on coordinates are points: 960 pixels for 320 points gives a scale of 3. The two
    // axes are scaled separately.
    cairo_scale(cr, pixelWidth / screen.width, pixelHeight / screen.height);
    for (auto& window : windows)
        if (window) drawView(cr, *window, frameImage.get(), false);
    return toRgba(target.surface);
}

bool Renderer::drawOverlay(cairo_surface_t* target, const std::vector<std::shared_ptr<Window>>& windows,
                           Size screen, Rect clip) {
    int width = cairo_image_surface_get_width(target);
    int height = cairo_image_surface_get_height(target);
    FAIL_IF(width <= 0 || height <= 0 || screen.width <= 0 || screen.height <= 0, false, "bad overlay %dx%d", width,
            height);
    cairo_t* cr = cairo_create(target);
    // Set before the scale, so `clip` is in pixels. Only this area is erased and redrawn; the rest
    // of the target keeps its earlier content.
    cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, width / screen.width, height / screen.height);
    for (auto& window : windows)
        if (window) drawView(cr, *window, nullptr, false, true);
    // Read before the context is destroyed; cairo keeps the first error, so this covers all the
    // drawing above. The target itself stays the caller's.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(target);
    return ok;
}

bool Renderer::drawSurface(cairo_surface_t* target, const View& window, const View* root, double scaleX,
                           double scaleY, int originX, int originY, bool rootAlpha) {
    // Draws one layer for the compositor: the window's own drawing when `root` is null, otherwise
    // the tree under `root` as it appears inside the window.
    FAIL_IF(cairo_image_surface_get_width(target) <= 0 || scaleX <= 0 || scaleY <= 0, false, "bad surface");
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Comes before the scale, so the origin is in pixels: at scale 2 with origin 100, a point at
    // 60 lands on pixel 20.
    cairo_translate(cr, -originX, -originY);
    cairo_scale(cr, scaleX, scaleY);
    if (!root) {
        // The window is drawn opaque and without its subviews, which leaves its alpha to the
        // compositor.
        drawView(cr, window, nullptr, false, true, false, false);
    } else if (!window.isHidden() && window.transform().invertible()) {
        // Repeats the window's transform, clip and scroll offset without drawing the window, so
        // that `root` lands where drawView() would have put it.
        place(cr, window, false);
        if (window.clipsToBounds()) {
            roundedRect(cr, window.frame().width, window.frame().height, window.cornerRadius());
            cairo_clip(cr);
        }
        cairo_translate(cr, -window.boundsOrigin().x, -window.boundsOrigin().y);
        drawView(cr, *root, nullptr, false, true, rootAlpha);
    }
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(target);
    return ok;
}

RgbaImage Renderer::renderView(const View& view, double scale) {
    Rect frame = view.frame();
    // Rounded up so that a partly covered last pixel is kept: 10.2 points at scale 2 need 21
    // pixels.
    int width = int(std::ceil(frame.width * scale));
    int height = int(std::ceil(frame.height * scale));
    FAIL_IF(width <= 0 || height <= 0 || scale <= 0, {}, "nothing to draw at %dx%d", width, height);
    Surface target(width, height);
    FAIL_IF(!target.ok(), {}, "cannot make a %dx%d surface", width, height);
    cairo_scale(target.cr, scale, scale);
    // Drawn at the origin, so the view's position in its superview does not shift it out of the
    // image.
    drawView(target.cr, view, nullptr, true);
    return toRgba(target.surface);
}

bool Renderer::composite(const RgbaImage& overlay, uint8_t* frame, int width, int height) {
    // Blends the overlay onto `frame` in place; both are straight RGBA. The caller must supply
    // width * height * 4 bytes in `frame`, as its length cannot be checked here.
    FAIL_IF(!frame || overlay.width != width || overlay.height != height ||
                overlay.pixels.size() < size_t(width) * height * 4,
            false, "overlay %dx%d does not match frame %dx%d", overlay.width, overlay.height, width, height);
    const uint8_t* src = overlay.pixels.data();
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i, src += 4, frame += 4) {
        double sa = src[3] / 255.0;
        // A clear overlay pixel leaves the frame as it is. Skipping it also means outA is above 0
        // in the division below.
        if (sa <= 0) continue;
        double da = frame[3] / 255.0;
        double outA = sa + da * (1 - sa);
        for (int c = 0; c < 3; ++c) {
            // Each colour is weighted by its share of the resulting alpha: 200 at alpha 0.5 over
            // an opaque 100 gives (100 + 50) / 1 = 150.
            double value = (src[c] * sa + frame[c] * da * (1 - sa)) / outA;
            frame[c] = uint8_t(std::lround(std::min(255.0, value)));
        }
        frame[3] = uint8_t(std::lround(outA * 255));
    }
    return true;
}

bool Renderer::writePng(const RgbaImage& image, const std::string& path) {
    FAIL_IF(image.empty(), false, "empty image for %s", path.c_str());
    // Converted through Image because cairo's PNG writer takes a surface, not straight RGBA bytes.
    auto pixels = Image::fromRgba(image);
    if (!pixels) return false;
    cairo_status_t status = cairo_surface_write_to_png(pixels->surface(), path.c_str());
    FAIL_IF(status != CAIRO_STATUS_SUCCESS, false, "cannot write %s: %s", path.c_str(), cairo_status_to_string(status));
    return true;
}

} // namespace platform::ui
