#pragma once
// The drawing back end of a canvas 2D context: the pixel buffer (R, G, B, A
// bytes, premultiplied, rows top down without padding), text through pango
// and cairo, direct rectangle writes, and line strokes through a cairo
// context over the buffer. Main thread only.
//
//   CanvasBackend b;
//   b.recreateBuffer(64, 16);
//   b.setFillStyle(1, 0, 0, 1);
//   b.fillText("hi", 0, 16, -1);
//   const engine::Data& pixels = b.getDataRef();

#include "engine/foundation/Data.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef union pixman_image pixman_image_t;

namespace platform::graphics {

struct TextSize {
    double width = 0, height = 0;
};

struct DrawPoint {
    double x = 0, y = 0;
};

struct RGBA {
    float r = 0, g = 0, b = 0, a = 0;
};

class CanvasBackend {
public:
    static constexpr int64_t kMaxSide = 32767;  // cairo's limit

    CanvasBackend();
    ~CanvasBackend();
    CanvasBackend(const CanvasBackend&) = delete;
    CanvasBackend& operator=(const CanvasBackend&) = delete;

    // Largest buffer in pixels (default 8192 x 8192); a larger one is refused.
    static void setMaxPixels(int64_t pixels);
    static int64_t maxPixels();
    // Family list of the system font, as pango reads it.
    static void setSystemFontFamilies(const std::string& families);

    // A new all-zero buffer of max(w, 1) x max(h, 1), each side at most
    // kMaxSide. False, with one log line and the previous buffer kept, when
    // it is above the pixel limit or cannot be allocated.
    bool recreateBuffer(int64_t w, int64_t h);
    const engine::Data& getDataRef() const { return _imageData; }
    int width() const { return _width; }
    int height() const { return _height; }

    void updateFont(const std::string& name, double size, bool bold);
    const std::string& fontName() const { return _fontName; }
    double fontSize() const { return _fontSize; }
    bool bold() const { return _bold; }
    // pango's description of the font the current font resolves to.
    std::string describeFont();

    TextSize measureText(const std::string& text);
    DrawPoint convertDrawPoint(double x, double y, const std::string& text);
    void fillText(const std::string& text, double x, double y, double maxWidth);
    void strokeText(const std::string& text, double x, double y, double maxWidth);

    void setFillStyle(float r, float g, float b, float a) { _fillStyle = {r, g, b, a}; }
    void setStrokeStyle(float r, float g, float b, float a) { _strokeStyle = {r, g, b, a}; }
    const RGBA& fillStyle() const { return _fillStyle; }
    const RGBA& strokeStyle() const { return _strokeStyle; }
    void setTextAlign(int align) { _textAlign = align; }
    void setTextBaseLine(int baseline) { _textBaseLine = baseline; }
    void setLineWidth(float width) { _lineWidth = width; }
    int textAlign() const { return _textAlign; }
    int textBaseLine() const { return _textBaseLine; }
    float lineWidth() const { return _lineWidth; }

    void clearRect(double x, double y, double width, double height);
    void fillRect(double x, double y, double width, double height);

    // The graphics-context stack: strokes land only while this back end's
    // context is on top of it.
    void saveContext();
    void restoreContext();
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();
    size_t pathSegmentCount() const { return _path.size(); }

    // Tests replace text measuring to check placement.
    using Measurer = std::function<TextSize(const std::string&)>;
    void setMeasurerForTesting(Measurer measurer) { _measurer = std::move(measurer); }

private:
    struct PathPoint {
        bool move;
        double x, y;
    };

    // Before each text: the fonts read whole, the font resolved again after a re-read.
    void fontsForText();
    PangoLayout* makeLayout(const std::string& text);
    TextSize measureLayout(PangoLayout* layout) const;
    DrawPoint place(double x, double y, const TextSize& size) const;
    void drawText(const std::string& text, double x, double y, bool strokeMode);
    bool ensureScratch(int width, int height);
    void dropScratch();
    void dropContext();

    engine::Data _imageData;
    int _width = 0;
    int _height = 0;
    cairo_surface_t* _surface = nullptr;
    cairo_t* _context = nullptr;
    pixman_image_t* _pixmanBuffer = nullptr;  // over _imageData as R,G,B,A
    // Reused from call to call: the text's transparency layer.
    cairo_surface_t* _scratch = nullptr;
    pixman_image_t* _pixmanScratch = nullptr;
    int _scratchWidth = 0;
    int _scratchHeight = 0;
    PangoContext* _pango = nullptr;
    PangoFontDescription* _font = nullptr;
    std::string _fontName = "Arial";
    double _fontSize = 30;
    bool _bold = false;
    unsigned _fontsGeneration = 0;  // of the fonts the font was resolved in
    std::vector<PathPoint> _path;
    int _textAlign = 0;
    int _textBaseLine = 2;
    RGBA _fillStyle;
    RGBA _strokeStyle;
    float _lineWidth = 0;
    Measurer _measurer;
};

} // namespace platform::graphics
