/*
 * Draws the engine's frames into a framebuffer that shares the surface's colour renderbuffer,
 * presents them, and turns system touches into engine touch events. Construction takes the
 * surface, makes its context current and creates the GL objects. layoutSubviews must then run to
 * give the depth and multisample buffers their storage; until it has, swapBuffers returns at once.
 * With multisampling, drawing goes to a second framebuffer that swapBuffers resolves into the
 * first before presenting. Touches pass through toPixels and _slots to EventDispatcher, except
 * that a new touch under _needToPreventTouch calls the completer, which is shared by all views.
 */
#include "engine/application/CCEAGLView.h"

#include "engine/foundation/Log.h"
#include "engine/application/EventDispatcher.h"
#include "engine/webgl/DriverHeap.h"
#include "platform/gl/Surface.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Compositor.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// The class by name, for those who ask whether the engine's GL view exists
// (the speed overlay, from its load-time constructor, hence the early
// priority). The view needs its frame and surface: the factory makes none.
__attribute__((constructor(200))) void registerByName() {
    platform::ClassRegistry::registerClass<CCEAGLView>("CCEAGLView",
                                                       +[]() -> std::unique_ptr<CCEAGLView> { return nullptr; });
}

// The static is built on first use, so its order against other static objects does not matter. The
// reference lets setInputBoxCompleter assign through it; until then the function is empty, and
// calling an empty std::function throws, hence the test in touchesBegan.
std::function<void()>& inputBoxCompleter() {
    static std::function<void()> complete;
    return complete;
}

// glGetError returns a recorded error and clears it, so what is printed may stem from a GL call
// made before the named method, and a later getError no longer sees it.
void printGLError(const char* method, int line) {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        printf("OpenGL error 0x%04X in %s %d\n", error, method, line);
        fflush(stdout);
    }
}

// These two formats keep depth and stencil in one renderbuffer, which is then attached at both
// points; with any other format it is attached as depth alone.
bool hasStencil(uint32_t depthFormat) { return depthFormat == 0x88F0 || depthFormat == 0x84F9; }

// ES 3 takes only sized formats: the unsized depth-stencil format is stored
// as its sized twin.
GLenum storageFormat(uint32_t depthFormat) { return depthFormat == 0x84F9 ? 0x88F0 : depthFormat; }

// Has the signature of _discardFramebuffer, so the core ES 3 call can take the place of the
// extension's function.
void invalidateFramebuffer(GLenum target, GLsizei count, const GLenum* attachments) {
    glInvalidateFramebuffer(target, count, attachments);
}

// The result is not checked here: setupGLContext turns a null surface into _failed.
std::unique_ptr<platform::Surface> surfaceFor(CCEAGLView::Frame frame, bool window) {
    platform::SurfaceOptions options;
    options.width = frame.width;
    options.height = frame.height;
    options.window = window;
    // The view draws through a framebuffer of its own, with the surface's
    // colour buffer and a depth buffer it makes itself.
    options.depthStencil = false;
    return platform::Surface::create(options);
}

} // namespace

CCEAGLView::CCEAGLView(Frame frame, const std::string& pixelFormat, uint32_t depthFormat, bool preserveBackbuffer,
                       bool multisampling, uint32_t samples, bool window, float contentScale)
    : CCEAGLView(surfaceFor(frame, window), pixelFormat, depthFormat, preserveBackbuffer, multisampling, samples,
                 contentScale) {}

CCEAGLView::CCEAGLView(std::unique_ptr<platform::Surface> surface, const std::string& pixelFormat,
                       uint32_t depthFormat, bool preserveBackbuffer, bool multisampling, uint32_t samples,
                       float contentScale) {
    _pixelformatString = pixelFormat;
    // Any string other than RGB565 selects the second format; none is rejected.
    _pixelformat = pixelFormat == "RGB565" ? 0x8D62 : 0x8058;
    _depthFormat = depthFormat;
    _multisampling = multisampling;
    _requestedSamples = int32_t(samples);
    _preserveBackbuffer = preserveBackbuffer;
    // toPixels multiplies by this scale: zero would put every touch at the origin and a negative
    // one would mirror it, so both become 1.
    _contentScale = contentScale > 0 ? contentScale : 1.0f;
    setupGLContext(std::move(surface));
}

CCEAGLView::~CCEAGLView() {
    // No surface means that setup failed before it made any GL object.
    if (!_surface) return;
    // GL names belong to a context and the deletes below act on the current one, so this has to
    // come first.
    _surface->makeCurrent();
    platform::ui::Compositor::instance().reset(); // its GL objects live in this context
    if (_defaultDepthBuffer) glDeleteRenderbuffers(1, &_defaultDepthBuffer);
    if (_defaultFramebuffer) glDeleteFramebuffers(1, &_defaultFramebuffer);
    if (_msaaColorBuffer) glDeleteRenderbuffers(1, &_msaaColorBuffer);
    if (_msaaDepthBuffer) glDeleteRenderbuffers(1, &_msaaDepthBuffer);
    if (_msaaFramebuffer) glDeleteFramebuffers(1, &_msaaFramebuffer);
    _defaultDepthBuffer = _defaultFramebuffer = _msaaColorBuffer = _msaaDepthBuffer = _msaaFramebuffer = 0;
    // The colour renderbuffer belongs to the surface: it is forgotten here, not deleted.
    _defaultColorBuffer = 0;
    _surface.reset(); // releases the context
}

void CCEAGLView::setupGLContext(std::unique_ptr<platform::Surface> surface) {
    _surface = std::move(surface);
    // A failure does not throw: the view still exists with _failed set and no surface, and the
    // later methods test for that.
    if (!_surface || !_surface->makeCurrent()) {
        engine::log("Can not crate GL context.");
        _surface.reset();
        _failed = true;
        return;
    }
    // The software driver frees and refaults its per-frame memory otherwise.
    webglKeepDriverHeap();
    // The view layer over what a window shows, never in the scripts' framebuffer.
    _surface->setPresentOverlay([](uint32_t framebuffer, int width, int height) {
        platform::ui::Compositor::instance().drawOver(framebuffer, width, height);
    });
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions && strstr(extensions, "GL_EXT_discard_framebuffer")) {
        _discardFramebuffer = reinterpret_cast<void (*)(GLenum, GLsizei, const GLenum*)>(
            eglGetProcAddress("glDiscardFramebufferEXT"));
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Reached with a null pointer when the extension is absent or its function was not found. The
    // 11 characters compared end at the major version, so "OpenGL ES 3.2" matches and "OpenGL ES
    // 2.0" does not.
    if (!_discardFramebuffer && version && strncmp(version, "OpenGL ES 3", 11) == 0) {
        _discardFramebuffer = invalidateFramebuffer;
    }
    _discardFramebufferSupported = _discardFramebuffer != nullptr;

    // A step that fails skips those after it. Depth format 0 also ends up here, because
    // createAndAttachDepthBuffer returns false for it, but with a colour buffer present the inner
    // test leaves _failed unset.
    if (!createFrameBuffer() || !createAndAttachColorBuffer() || !createAndAttachDepthBuffer()) {
        // Without a colour buffer nothing can be shown; a failed depth buffer
        // is only fatal when one was asked for.
        if (!_defaultColorBuffer || (_depthFormat != 0 && !_defaultDepthBuffer)) _failed = true;
    }
}

bool CCEAGLView::createFrameBuffer() {
    if (!_surface) return false;
    glGenFramebuffers(1, &_defaultFramebuffer);
    if (!_defaultFramebuffer) {
        engine::log("Can not create default frame buffer.");
        return false;
    }
    // If this framebuffer cannot be made, clearing _multisampling sends layoutSubviews and
    // swapBuffers down the single-sample path instead of failing the view.
    if (_multisampling) {
        glGenFramebuffers(1, &_msaaFramebuffer);
        if (!_msaaFramebuffer) {
            engine::log("Can not create multi sampling frame buffer");
            _multisampling = false;
        }
    }
    printGLError("CCEAGLView::createFrameBuffer", __LINE__);
    return true;
}

bool CCEAGLView::createAndAttachColorBuffer() {
    if (!_defaultFramebuffer) return false;
    // The surface's colour renderbuffer is the drawable.
    GLint colour = 0;
    // The surface's own framebuffer is bound only to ask which renderbuffer it draws to. Attaching
    // that same renderbuffer to _defaultFramebuffer below makes drawing land in the surface's
    // buffer without a copy.
    glBindFramebuffer(GL_FRAMEBUFFER, _surface->defaultFramebuffer());
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &colour);
    _defaultColorBuffer = GLuint(colour);
    if (!_defaultColorBuffer) {
        engine::log("Can not create default color buffer.");
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _defaultColorBuffer);
    if (_multisampling && _msaaFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        glGenRenderbuffers(1, &_msaaColorBuffer);
        if (!_msaaColorBuffer) {
            engine::log("Can not create multi sampling color buffer.");
            return true;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _msaaColorBuffer);
    }
    printGLError("CCEAGLView::createAndAttachColorBuffer", __LINE__);
    return true;
}

bool CCEAGLView::createAndAttachDepthBuffer() {
    if (!_defaultFramebuffer || _depthFormat == 0) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    glGenRenderbuffers(1, &_defaultDepthBuffer);
    if (!_defaultDepthBuffer) {
        engine::log("Can not create default depth buffer.");
        return false;
    }
    // A generated name becomes a renderbuffer object on its first bind, and attaching it before
    // that is a GL error. Its storage comes later, in layoutSubviews, once the size is known.
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _defaultDepthBuffer);
    if (hasStencil(_depthFormat)) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _defaultDepthBuffer);
    }
    if (_multisampling && _msaaFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        glGenRenderbuffers(1, &_msaaDepthBuffer);
        if (!_msaaDepthBuffer) {
            engine::log("Can not create multi sampling depth buffer.");
            return true;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
        if (hasStencil(_depthFormat)) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _msaaDepthBuffer);
        }
    }
    printGLError("CCEAGLView::createAndAttachDepthBuffer", __LINE__);
    return true;
}

void CCEAGLView::layoutSubviews() {
    if (_failed || !_surface || !_defaultFramebuffer) {
        engine::log("failed to call context");
        _failed = true;
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _defaultFramebuffer);
    // The size queries below read the bound renderbuffer, so the drawable's buffer must be the
    // bound one; its size then sets that of all the others.
    if (_defaultColorBuffer) glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    if (width <= 0 || height <= 0) {
        engine::log("failed to call context");
        _failed = true;
        return;
    }
    _width = width;
    _height = height;
    if (_defaultDepthBuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultDepthBuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, storageFormat(_depthFormat), width, height);
    }
    if (_multisampling) {
        // This framebuffer stays bound on return, so the status check below looks at it and
        // drawing that follows goes into it.
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
        // The resolve blit needs the drawable's own format.
        if (_msaaColorBuffer) {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaColorBuffer);
            // Colour and depth take the same sample count, since a framebuffer with differing
            // counts is incomplete.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, _requestedSamples, GL_RGBA8, width, height);
        }
        if (_msaaDepthBuffer) {
            glBindRenderbuffer(GL_RENDERBUFFER, _msaaDepthBuffer);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, _requestedSamples, storageFormat(_depthFormat),
                                             width, height);
        }
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    }
    printGLError("CCEAGLView::layoutSubviews", __LINE__);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        engine::log("Failed to make complete framebuffer object 0x%X", status);
    }
    glViewport(0, 0, width, height);
    _isReady = true;
}

void CCEAGLView::swapBuffers() {
    if (!_isReady) return;
    if (_multisampling) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _msaaFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _defaultFramebuffer);
        // A multisample resolve in ES 3 needs identical source and destination rectangles, hence
        // the same size twice. Depth is not resolved because only colour is shown.
        glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
#ifndef NDEBUG
        printGLError("CCEAGLView::swapBuffers", __LINE__);
#endif
    }
    // Discarding tells the driver that the contents need not be kept. It has to follow the blit,
    // which still reads the multisample colour.
    if (_discardFramebufferSupported) {
        if (_multisampling) {
            const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
            // The count cuts off the depth entry when there is no depth buffer: format 0 passes 1,
            // any other passes 2. Colour may go too, as the resolved copy is the one presented.
            _discardFramebuffer(GL_READ_FRAMEBUFFER, _depthFormat ? 2 : 1, attachments);
        } else if (_depthFormat) {
            // Colour is left out here: without multisampling it is the very buffer about to be
            // presented.
            const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
            _discardFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
#ifndef NDEBUG
        // Debug builds only: in release this would take the scripts' own
        // errors away from getError (and cost a sync per frame).
        printGLError("CCEAGLView::swapBuffers", __LINE__);
#endif
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _defaultColorBuffer);
    if (!_surface->present()) engine::log("engine: Failed to swap renderbuffer in %s", "CCEAGLView::swapBuffers");
    if (_multisampling) {
        // The GL state cache keeps no framebuffer binding, so this bind
        // cannot leave it out of step.
        glBindFramebuffer(GL_FRAMEBUFFER, _msaaFramebuffer);
    }
}

// Scales positions from the system's units to pixels and keeps the ids: at a scale of 2, a touch
// at (100, 50) becomes (200, 100).
std::vector<TouchSlots::Touch> CCEAGLView::toPixels(const std::vector<SystemTouch>& touches) const {
    std::vector<TouchSlots::Touch> out;
    out.reserve(touches.size());
    for (const SystemTouch& t : touches) out.push_back({t.id, t.x * _contentScale, t.y * _contentScale});
    return out;
}

void CCEAGLView::touchesBegan(const std::vector<SystemTouch>& touches) {
    // A touch that begins while the gate is closed is dropped, not kept for later: it only
    // completes the input box.
    if (_needToPreventTouch) {
        if (inputBoxCompleter()) inputBoxCompleter()();
        return;
    }
    std::vector<SystemTouch> accepted = touches;
    // A non-empty mask means a finger is already down, so the new ones are ignored. When two land
    // together on an idle view, the first in the list is kept.
    if (!_multipleTouch) {
        // Without multiple touch the view sees one finger at a time.
        if (_slots.usedMask() != 0) return;
        if (accepted.size() > 1) accepted.resize(1);
    }
    if (auto event = _slots.began(toPixels(accepted))) EventDispatcher::dispatchTouchEvent(*event);
}

// Moves, ends and cancels do not look at _needToPreventTouch, so a touch that began before the
// gate closed can still finish and free its slot. When _slots yields no event, nothing is
// dispatched.
void CCEAGLView::touchesMoved(const std::vector<SystemTouch>& touches) {
    if (auto event = _slots.moved(toPixels(touches))) EventDispatcher::dispatchTouchEvent(*event);
}

void CCEAGLView::touchesEnded(const std::vector<SystemTouch>& touches) {
    if (auto event = _slots.ended(toPixels(touches))) EventDispatcher::dispatchTouchEvent(*event);
}

void CCEAGLView::touchesCancelled(const std::vector<SystemTouch>& touches) {
    if (auto event = _slots.cancelled(toPixels(touches))) EventDispatcher::dispatchTouchEvent(*event);
}

// Replaces the completer for every view; an empty function turns it off.
void CCEAGLView::setInputBoxCompleter(std::function<void()> complete) { inputBoxCompleter() = std::move(complete); }

// An empty result also stands for a view whose setup failed, so callers must check the size before
// indexing.
std::vector<uint8_t> CCEAGLView::readPixels() {
    if (!_surface) return {};
    return _surface->readPixels();
}

} // namespace engine
