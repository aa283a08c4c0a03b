#pragma once
// The native object behind a script canvas's 2D context: the state the
// canvas accessors read back, the drawing calls mapped onto the back end
// (which owns the pixel buffer), and one callback that receives the whole
// buffer after each call that changed it. Main thread only.
//
//   engine::CanvasRenderingContext2D ctx(128, 32);
//   ctx.setCanvasBufferUpdatedCallback([](const engine::Data& rgba) { upload(rgba); });
//   ctx.setFillStyle("white");
//   ctx.fillText("Score", 0, 32, -1);

#include "engine/foundation/Data.h"
#include "engine/foundation/MathTypes.h"
#include "platform/graphics/CanvasBackend.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {

// A gradient draws nothing; it only says that it exists.
class CanvasGradient {
public:
    CanvasGradient();
    ~CanvasGradient();
    void addColorStop(float offset, const std::string& color);
};

class CanvasRenderingContext2D {
public:
    using CanvasBufferUpdatedCallback = std::function<void(const Data&)>;

    CanvasRenderingContext2D(float width, float height);
    ~CanvasRenderingContext2D();
    CanvasRenderingContext2D(const CanvasRenderingContext2D&) = delete;
    CanvasRenderingContext2D& operator=(const CanvasRenderingContext2D&) = delete;

    // Read by the accessors. Of the strings only `font` follows what a script
    // sets; the other seven keep these texts.
    float _width = 0;
    float _height = 0;
    float lineWidth = 1.0f;
    std::string lineJoin = "miter";
    std::string lineCap = "butt";
    std::string font = "10px sans-serif";
    std::string textAlign = "start";
    std::string textBaseline = "alphabetic";
    std::string fillStyle = "#000";
    std::string strokeStyle = "#000";
    std::string globalCompositeOperation = "source-over";

    void setWidth(float width);
    void setHeight(float height);
    void recreateBufferIfNeeded();

    void clearRect(float x, float y, float width, float height);
    void fillRect(float x, float y, float width, float height);
    void fillText(const std::string& text, float x, float y, float maxWidth = -1.0f);
    void strokeText(const std::string& text, float x, float y, float maxWidth = -1.0f);
    Size measureText(const std::string& text);
    CanvasGradient* createLinearGradient(float x0, float y0, float x1, float y1);
    void save();
    void restore();
    void beginPath();
    void closePath() {}
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void stroke();
    void fill() {}
    void rect(float, float, float, float) {}
    void _fillImageData(const Data&, float, float, float, float) {}
    void translate(float, float) {}
    void scale(float, float) {}
    void rotate(float) {}
    void transform(float, float, float, float, float, float) {}
    void setTransform(float, float, float, float, float, float) {}

    void setLineWidth(float width);
    void setLineJoin(const std::string&) {}
    void setLineCap(const std::string&) {}
    void setGlobalCompositeOperation(const std::string&) {}
    void setFont(const std::string& font);
    void setTextAlign(const std::string& align);
    void setTextBaseline(const std::string& baseline);
    void setFillStyle(const std::string& color);
    void setStrokeStyle(const std::string& color);
    void setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback);

    platform::graphics::CanvasBackend& backend() { return *_impl; }
    // The maxWidth the last fillText or strokeText received. Drawing ignores
    // it; kept so the script binding's default (-1) can be checked.
    float lastTextMaxWidth() const { return _lastTextMaxWidth; }

private:
    void notifyBufferUpdated();

    CanvasBufferUpdatedCallback _canvasBufferUpdatedCB;
    std::unique_ptr<platform::graphics::CanvasBackend> _impl;
    bool _isBufferSizeDirty = true;
    float _lastTextMaxWidth = -1.0f;
};

} // namespace engine
