/*
 * Passes a canvas context's calls on to the CanvasBackend, turning colour, font and alignment
 * texts into the numbers it takes. A size change marks the buffer dirty and recreates it, and the
 * rectangle and text calls check that mark before they draw. Filling, drawing text, stroking and
 * resizing end in notifyBufferUpdated, which runs the callback inside the call, before it returns.
 * Path, state and style calls reach the back end without a notification.
 */
#include "engine/canvas/CanvasRenderingContext2D.h"

#include "engine/canvas/CSSColorParser.h"
#include "engine/canvas/FontTexts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace engine {

namespace {

// Truncation toward zero that saturates instead of overflowing; NaN is 0.
int64_t truncateSize(float v) {
    // NaN is tested first because it fails both range tests below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v)) return 0;
    // The bound lies a little under 2^63, about 9.22e18, so each value that gets past both tests
    // fits the cast.
    if (v >= 9.2e18f) return INT64_MAX;
    if (v <= -9.2e18f) return INT64_MIN;
    return int64_t(v);
}

} // namespace

CanvasGradient::CanvasGradient() {
    // Flushed at once so that the line appears in order even when stdout is buffered, as it is
    // into a pipe.
    printf("CanvasGradient constructor: %p\n", static_cast<void*>(this));
    fflush(stdout);
}

CanvasGradient::~CanvasGradient() {
    printf("CanvasGradient destructor: %p\n", static_cast<void*>(this));
    fflush(stdout);
}

void CanvasGradient::addColorStop(float, const std::string&) {
    printf("CanvasGradient::addColorStop: %p\n", static_cast<void*>(this));
    fflush(stdout);
}

CanvasRenderingContext2D::CanvasRenderingContext2D(float width, float height)
    : _width(width), _height(height), _impl(std::make_unique<platform::graphics::CanvasBackend>()) {
    // Gives the back end a buffer before any other call. No callback can be set yet, so nobody is
    // notified.
    _impl->recreateBuffer(truncateSize(width), truncateSize(height));
}

CanvasRenderingContext2D::~CanvasRenderingContext2D() = default;

void CanvasRenderingContext2D::notifyBufferUpdated() {
    if (_canvasBufferUpdatedCB) {
        // A copy: the callback may replace itself while it runs.
        CanvasBufferUpdatedCallback callback = _canvasBufferUpdatedCB;
        callback(_impl->getDataRef());
    }
}

// Recreates the buffer even when the width is unchanged. Setting width and then height recreates
// it twice, the first time with the old height.
void CanvasRenderingContext2D::setWidth(float width) {
    _width = width;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::setHeight(float height) {
    _height = height;
    _isBufferSizeDirty = true;
    recreateBufferIfNeeded();
}

void CanvasRenderingContext2D::recreateBufferIfNeeded() {
    if (!_isBufferSizeDirty) return;
    // Cleared before the callback runs, so a drawing call made from inside the callback does not
    // recreate the buffer again.
    _isBufferSizeDirty = false;
    _impl->recreateBuffer(truncateSize(_width), truncateSize(_height));
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::clearRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    _impl->clearRect(x, y, width, height);
}

void CanvasRenderingContext2D::fillRect(float x, float y, float width, float height) {
    recreateBufferIfNeeded();
    _impl->fillRect(x, y, width, height);
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::fillText(const std::string& text, float x, float y, float maxWidth) {
    // Stored before the test for empty text, so an empty text still updates it but touches neither
    // the buffer nor the callback.
    _lastTextMaxWidth = maxWidth;
    if (text.empty()) return;
    recreateBufferIfNeeded();
    _impl->fillText(text, x, y, maxWidth);
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::strokeText(const std::string& text, float x, float y, float maxWidth) {
    _lastTextMaxWidth = maxWidth;
    if (text.empty()) return;
    recreateBufferIfNeeded();
    _impl->strokeText(text, x, y, maxWidth);
    notifyBufferUpdated();
}

// Only asks the back end for a size; it neither recreates the buffer nor notifies.
Size CanvasRenderingContext2D::measureText(const std::string& text) {
    platform::graphics::TextSize size = _impl->measureText(text);
    return Size(float(size.width), float(size.height));
}

// The result is always null, so callers must test it before use.
CanvasGradient* CanvasRenderingContext2D::createLinearGradient(float, float, float, float) { return nullptr; }

void CanvasRenderingContext2D::save() { _impl->saveContext(); }
void CanvasRenderingContext2D::restore() { _impl->restoreContext(); }
// Empties the path: kept segments would come back with every later stroke.
void CanvasRenderingContext2D::beginPath() { _impl->beginPath(); }
void CanvasRenderingContext2D::moveTo(float x, float y) { _impl->moveTo(x, y); }
void CanvasRenderingContext2D::lineTo(float x, float y) { _impl->lineTo(x, y); }

void CanvasRenderingContext2D::stroke() {
    _impl->stroke();
    notifyBufferUpdated();
}

void CanvasRenderingContext2D::setLineWidth(float width) {
    lineWidth = width;
    _impl->setLineWidth(width);
}

void CanvasRenderingContext2D::setFont(const std::string& text) {
    // Compares the raw texts, so the same font spelled differently is parsed again.
    if (text == font) return;
    font = text;
    const CanvasFontSpec spec = parseCanvasFont(text);
    _impl->updateFont(spec.family, spec.size, spec.bold);
}

// Other words, "start" and "end" included, leave the back end's alignment as it was.
void CanvasRenderingContext2D::setTextAlign(const std::string& align) {
    if (align == "left") _impl->setTextAlign(0);
    else if (align == "center" || align == "middle") _impl->setTextAlign(1);
    else if (align == "right") _impl->setTextAlign(2);
}

// "alphabetic" shares the value of "bottom"; an unlisted word such as "hanging" changes nothing.
void CanvasRenderingContext2D::setTextBaseline(const std::string& baseline) {
    if (baseline == "top") _impl->setTextBaseLine(0);
    else if (baseline == "middle") _impl->setTextBaseLine(1);
    else if (baseline == "bottom" || baseline == "alphabetic") _impl->setTextBaseLine(2);
}

// The back end takes channels from 0 to 1, so 255 becomes 1.0, while alpha is in that range
// already. An unreadable text sets opaque black instead of keeping the previous style.
void CanvasRenderingContext2D::setFillStyle(const std::string& color) {
    CSSColor c = parseCSSColor(color);
    _impl->setFillStyle(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
}

void CanvasRenderingContext2D::setStrokeStyle(const std::string& color) {
    CSSColor c = parseCSSColor(color);
    _impl->setStrokeStyle(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a);
}

// An empty function turns notifications off. Setting a callback does not call it with the present
// buffer.
void CanvasRenderingContext2D::setCanvasBufferUpdatedCallback(const CanvasBufferUpdatedCallback& callback) {
    _canvasBufferUpdatedCB = callback;
}

} // namespace engine
