#pragma once
// Lays the view layer over a frame with GL, after the scripts' frame: over
// what a window shows (drawOver on the window's own framebuffer, after the
// game's framebuffer was copied there at present), and over what a
// screenshot or a benchmark reads (begin / end on the game's framebuffer,
// which copies the covered pixels aside and back), so that what the scripts
// read back from their framebuffer never holds the views (on the device the
// views lie outside the drawable). Headless, nothing else is shown.
//
// Each window's own drawing and each view directly in a window (an SDK
// window's content, a toast or a cover over the game's window) is a surface
// of its own: drawn with cairo into a cached image of its rectangle, drawn
// again only when a view in it changed (View::treeGeneration; an animation
// changes views too) and uploaded only in the bands of rows whose pixels
// changed; each band is composited only over the rectangle its visible
// pixels cover (opaque pieces of a surface at full alpha are copied with a
// blit: the software driver copies it at once, where a draw costs a
// rasteriser pass). The alpha of a surface's root (a toast's fade) is applied
// when compositing: it draws and uploads nothing. A surface not shown (its
// window or root hidden) is kept while its views stay in a window. Views that bring pixels of
// their own (View::pixelSource) get a texture each, uploaded when their
// generation changes and drawn under the surfaces. The game view's alpha
// (the launch splash) darkens the frame towards black. The pixels covered
// are copied aside first and copied back by end().
//
// Every GL binding and setting it changes is put back as it was (the
// scripts' GL state cache skips calls that repeat what it holds).
//
// Threads: main thread only, with the frame's GL context current.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

class View;

class Compositor {
public:
    static Compositor& instance();

    // Draws the view layer into `framebuffer` (width x height pixels, the
    // screen), a framebuffer that is only shown. False: nothing to draw.
    bool drawOver(uint32_t framebuffer, int width, int height);
    // The same into a framebuffer that must get its pixels back: end()
    // copies back what begin() covered. False when there was nothing to draw
    // (nothing to end).
    bool begin(uint32_t framebuffer, int width, int height);
    void end();
    // Forgets GL objects and the cache (their context is gone or changes).
    void reset();

    // For tests and benchmarks: surface renders and uploaded rows so far,
    // and the surfaces composited now.
    uint64_t renderCount() const { return renders_; }
    uint64_t uploadedRows() const { return uploadedRows_; }
    size_t surfaceCount() const { return surfaces_.size(); }

    struct Rect {
        int x = 0, y = 0, width = 0, height = 0; // pixels, rows from the top
    };

private:
    Compositor() = default;
    struct Surface;
    bool draw(uint32_t framebuffer, int width, int height, bool keepCovered);
    bool prepare(int width, int height);
    void refreshSurfaces();
    void refreshSurface(Surface& surface, const std::shared_ptr<View>& window, const View* root, Rect box);
    void dropSurface(Surface& surface);
    void collectPixelViews();

    struct Piece {
        Rect rect; // visible pixels, in the surface
        bool opaque = false; // every pixel of rect
    };
    struct Band {
        std::vector<Piece> pieces;
    };
    struct Surface {
        const void* key = nullptr;    // the root view, or the window for its own drawing
        bool own = false;             // the window's own drawing
        std::weak_ptr<View> root;     // to tell a new view at a freed address
        uint64_t generation = 0;      // of the root's tree when drawn
        double bakedAlpha = -1;       // a game view's alpha, drawn into the surface
        Rect box;                     // screen pixels
        float alpha = 1;              // applied when compositing
        cairo_surface_t* image = nullptr;
        std::vector<uint8_t> previous; // the last uploaded pixels, cairo's order
        uint32_t texture = 0;          // rows bottom first, as a framebuffer's
        uint32_t framebuffer = 0;      // reads the texture, for blits
        bool fresh = true;             // the texture holds nothing yet
        std::vector<Band> bands;
    };
    struct PixelTexture {
        uint32_t texture = 0;
        uint64_t generation = 0;
        int width = 0, height = 0;
        int filter = 0x2601; // GL_LINEAR
    };
    struct PixelDraw {
        const void* key;
        Rect rect;
        float alpha;
        bool opaque; // drawn without blending
    };

    uint32_t context_ = 0; // nonzero once GL objects exist
    void* glContext_ = nullptr;
    int width_ = 0, height_ = 0;
    uint32_t program_ = 0, overlayProgram_ = 0, buffer_ = 0, vertexArray_ = 0;
    int solidLocation_ = -1, texturedLocation_ = -1;
    uint32_t saveTexture_ = 0, saveFramebuffer_ = 0;
    std::vector<std::unique_ptr<Surface>> surfaces_; // shown, back to front
    std::vector<std::unique_ptr<Surface>> parked_;   // not shown, their views still in a window
    std::vector<uint8_t> upload_;   // a band in RGBA order
    std::vector<float> uploadedVertices_; // in buffer_
    uint64_t generation_ = 0;
    double hostAlpha_ = 1;
    std::map<const void*, PixelTexture> pixelTextures_;
    std::vector<PixelDraw> pixelDraws_;
    std::vector<Rect> saved_; // covered by the current begin()
    uint32_t target_ = 0;
    uint64_t renders_ = 0, uploadedRows_ = 0;
};

} // namespace platform::ui
