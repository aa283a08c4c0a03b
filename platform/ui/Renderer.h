#pragma once
// Draws view trees with cairo and pango into RGBA pixels: each view at its
// frame, with its alpha (multiplied down the tree), background colour,
// corner radius, clipping and content, subviews in order.
//
// Threads: main thread only.

#include "platform/ui/Geometry.h"
#include "platform/ui/RgbaImage.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

class View;
class Window;

class Renderer {
public:
    // The windows (bottom to top) over a transparent `pixelWidth` x
    // `pixelHeight` image; points are scaled by pixelWidth / screen width and
    // pixelHeight / screen height. With a game frame of that size, views that
    // host the game frame show it (with their alpha) and, where no window
    // covers, the frame stays as it is below.
    static RgbaImage renderWindows(const std::vector<std::shared_ptr<Window>>& windows, Size screen,
                                   int pixelWidth, int pixelHeight, const RgbaImage* gameFrame = nullptr);
    // The windows into a cleared cairo image surface of the target's size
    // (premultiplied, as cairo keeps it), without a game frame: views that
    // host it and views that bring their own pixels leave their rectangle
    // clear. The compositor lays this over the frame.
    // Only the pixels inside `clip` (x, y, width, height in pixels) are drawn again.
    static bool drawOverlay(cairo_surface_t* target, const std::vector<std::shared_ptr<Window>>& windows, Size screen,
                            Rect clip);

    // One compositor surface: `root` (a subview of `window`) and its
    // subviews, or with a null root the window's own drawing without its
    // subviews, into `target` (cleared first), whose pixel (0, 0) is the
    // screen pixel (originX, originY); points are scaled by scaleX, scaleY.
    // The root's own alpha (the window's, without a root) is left to the
    // compositor unless `rootAlpha`. Views with pixels of their own leave
    // their rectangle clear, as in drawOverlay.
    static bool drawSurface(cairo_surface_t* target, const View& window, const View* root, double scaleX,
                            double scaleY, int originX, int originY, bool rootAlpha);

    // One view and its subviews at `scale` pixels per point, the view's origin
    // at (0, 0); its own alpha applies.
    static RgbaImage renderView(const View& view, double scale);

    // Source-over: `overlay` drawn on `frame` (both straight RGBA of one size).
    static bool composite(const RgbaImage& overlay, uint8_t* frame, int width, int height);

    static bool writePng(const RgbaImage& image, const std::string& path);
};

} // namespace platform::ui
