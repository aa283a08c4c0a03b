#pragma once
// The one GL view: the GL context (a platform surface, headless or a window),
// the default framebuffer with its colour and depth renderbuffers and, when
// multisampling is asked for, a multisample framebuffer resolved into the
// default one at present. It becomes ready once laid out, presents one frame
// per swapBuffers, and turns system touches into slot-numbered batches.
//
// The default framebuffer is our own non-zero FBO: its colour renderbuffer is
// the surface's (the stand-in for storage taken from the drawable), so present
// needs no copy of its own. The drawable is always RGBA8 here.
// Main thread only.

#include "engine/application/TouchSlots.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Surface;
}

namespace engine {

class CCEAGLView {
public:
    struct Frame {
        int width = 0; // pixels
        int height = 0;
    };

    // format: "RGB565" or "RGBA8"; depthFormat: a GL internal format or 0.
    // window: an SDL2 window instead of a headless surface. contentScale:
    // pixels per point of touch locations.
    CCEAGLView(Frame frame, const std::string& pixelFormat, uint32_t depthFormat, bool preserveBackbuffer,
               bool multisampling, uint32_t samples, bool window, float contentScale);
    // The same on a surface made by the caller (the frame is the surface's size).
    CCEAGLView(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat, uint32_t depthFormat,
               bool preserveBackbuffer, bool multisampling, uint32_t samples, float contentScale);
    ~CCEAGLView();
    CCEAGLView(const CCEAGLView&) = delete;
    CCEAGLView& operator=(const CCEAGLView&) = delete;

    bool isReady() const { return _isReady; }
    // The context or the framebuffers could not be made: the view will never be ready.
    bool hasFailed() const { return _failed; }
    void setPreventTouchEvent(bool prevent) { _needToPreventTouch = prevent; }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouch = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouch; }
    float contentScaleFactor() const { return _contentScale; }

    // Allocates the renderbuffer storage for the surface's size; the view is
    // ready after it. The application runs it on the run loop after creation.
    void layoutSubviews();
    void swapBuffers();

    // System touches with locations in points (multiplied by the content scale).
    struct SystemTouch {
        uint64_t id = 0;
        float x = 0;
        float y = 0;
    };
    void touchesBegan(const std::vector<SystemTouch>& touches);
    void touchesMoved(const std::vector<SystemTouch>& touches);
    void touchesEnded(const std::vector<SystemTouch>& touches);
    void touchesCancelled(const std::vector<SystemTouch>& touches);

    // Called instead of dispatch when a touch begins while touches are
    // prevented (the text input box is shown).
    static void setInputBoxCompleter(std::function<void()> complete);

    GLuint defaultFramebuffer() const { return _defaultFramebuffer; }
    GLuint msaaFramebuffer() const { return _msaaFramebuffer; }
    // The framebuffer a frame draws into: the multisample one when there is one.
    GLuint drawingFramebuffer() const { return _multisampling && _msaaFramebuffer ? _msaaFramebuffer : _defaultFramebuffer; }
    uint32_t depthFormat() const { return _depthFormat; }
    uint32_t pixelFormat() const { return _pixelformat; }
    bool isMultisampling() const { return _multisampling; }
    int width() const { return _width; }
    int height() const { return _height; }
    platform::Surface* surface() const { return _surface.get(); }
    // The default framebuffer as RGBA8 rows, top row first (empty when failed).
    std::vector<uint8_t> readPixels();

private:
    void setupGLContext(std::unique_ptr<platform::Surface> surface);
    bool createFrameBuffer();
    bool createAndAttachColorBuffer();
    bool createAndAttachDepthBuffer();
    std::vector<TouchSlots::Touch> toPixels(const std::vector<SystemTouch>& touches) const;

    std::unique_ptr<platform::Surface> _surface;
    GLuint _defaultFramebuffer = 0;
    GLuint _defaultColorBuffer = 0; // the surface's: never deleted here
    GLuint _defaultDepthBuffer = 0;
    bool _multisampling = false;
    int32_t _requestedSamples = 0;
    GLuint _msaaFramebuffer = 0;
    GLuint _msaaColorBuffer = 0;
    GLuint _msaaDepthBuffer = 0;
    std::string _pixelformatString;
    uint32_t _pixelformat = 0;
    uint32_t _depthFormat = 0;
    bool _preserveBackbuffer = false;
    bool _discardFramebufferSupported = false;
    void (*_discardFramebuffer)(GLenum, GLsizei, const GLenum*) = nullptr;
    TouchSlots _slots;
    bool _isReady = false;
    bool _failed = false;
    bool _needToPreventTouch = false;
    bool _multipleTouch = false;
    float _contentScale = 1.0f;
    int _width = 0;
    int _height = 0;
};

} // namespace engine
