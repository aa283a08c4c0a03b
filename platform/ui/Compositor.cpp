/*
 * Draws the visible windows' views over a GL framebuffer and can put the covered pixels back
 * afterwards. Cairo renders a window's own content, and the tree of each direct subview, into
 * cached images whose changed bands go to textures. draw() ties it together: it records the
 * caller's GL state, has prepare() make the GL objects, calls refreshSurfaces() when the display
 * generation has moved and collectPixelViews() in any case, then issues quads and blits. end()
 * restores what begin() saved and needs the same context; drawOver() leaves nothing to restore.
 */
#include "platform/ui/Compositor.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::ui {

namespace {

// Rows that are compared, uploaded and cut into pieces together. A surface 100 rows high has four
// bands, the last one of 4 rows.
constexpr int kBandRows = 32;
constexpr int kTileColumns = 64; // the software rasterizer's tile width

// Positions arrive in clip coordinates from pushQuad(), so no matrix is needed. link() ties the
// two attribute names to locations 0 and 1.
const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_uv;
varying vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_position, 0.0, 1.0);
})";

// Everything drawn is premultiplied RGBA.
const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
uniform vec4 u_solid;
uniform vec2 u_mode; // x: textured, y: opacity of the texture
varying vec2 v_uv;
void main() {
    gl_FragColor = mix(u_solid, texture2D(u_texture, v_uv) * u_mode.y, u_mode.x);
})";

// The overlay, drawn every frame: a plain copy, which the software rasterizer
// blends on its fast path.
const char* kOverlayFragmentShader = R"(
precision mediump float;
uniform sampler2D u_texture;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(u_texture, v_uv);
})";

// Identifies the context current on this thread, whether EGL or SDL made it. The pointer is just
// compared with glContext_, to tell whether the stored GL names are valid now. SDL is asked only
// once its video part is running.
void* currentContext() {
    if (void* egl = eglGetCurrentContext()) return egl;
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentContext() : nullptr;
}

// Returns 0 after logging when the source does not compile; link() tests for that.
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        engine::log("Compositor: shader does not compile: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The GL state the compositor changes, as it found it.
struct SavedState {
    GLint program, arrayBuffer, vertexArray, activeTexture, texture, readFramebuffer, drawFramebuffer, unpackAlignment;
    GLint viewport[4];
    GLint blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha, blendEquationRgb, blendEquationAlpha;
    GLboolean blend, scissor, depth, stencil, cull, colorMask[4];

    // Unit 0 is selected after the active unit has been recorded, so `texture` is the binding of
    // unit 0. The compositor's later texture binds all go to that unit, leaving the caller's other
    // units alone.
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquationRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquationAlpha);
        blend = glIsEnabled(GL_BLEND);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        depth = glIsEnabled(GL_DEPTH_TEST);
        stencil = glIsEnabled(GL_STENCIL_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    }
    ~SavedState() {
        glUseProgram(GLuint(program));
        glBindVertexArray(GLuint(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
        // Has to come before the active unit is put back, while unit 0 is still selected, or the
        // texture would land on the caller's unit.
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
        glActiveTexture(GLenum(activeTexture));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBlendFuncSeparate(GLenum(blendSrcRgb), GLenum(blendDstRgb), GLenum(blendSrcAlpha), GLenum(blendDstAlpha));
        glBlendEquationSeparate(GLenum(blendEquationRgb), GLenum(blendEquationAlpha));
        auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
        set(GL_BLEND, blend);
        set(GL_SCISSOR_TEST, scissor);
        set(GL_DEPTH_TEST, depth);
        set(GL_STENCIL_TEST, stencil);
        set(GL_CULL_FACE, cull);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    }
};

// The view's alpha as shown: its own times its ancestors'; 0 when any is hidden.
double shownAlpha(const View& view) {
    // A view at 0.5 in a window at 0.8 gives 0.4. `holder` keeps the superview alive while `node`
    // points to it; superview() is evaluated before the assignment releases the previous holder.
    double alpha = 1;
    const View* node = &view;
    std::shared_ptr<View> holder;
    while (node) {
        if (node->isHidden()) return 0;
        alpha *= node->alpha();
        holder = node->superview();
        node = holder.get();
    }
    return alpha;
}

// Visits parents before their subviews. A hidden or fully transparent view ends the descent, so
// its whole subtree is skipped.
template <typename Visit>
void visitShown(const std::shared_ptr<View>& view, const Visit& visit) {
    if (view->isHidden() || view->alpha() <= 0) return;
    visit(view);
    for (auto& sub : view->subviews()) visitShown(sub, visit);
}

// Appends two triangles, six vertices of x, y, u, v, for a rectangle in pixels counted from the
// top left. Clip coordinates grow upwards, so y is turned over: on a 200x100 target, {50, 0, 100,
// 50} spans x from -0.5 to 0.5 and y from 1 down to 0. (u0, v0) belongs to the top left corner.
void pushQuad(std::vector<float>& out, const Compositor::Rect& r, int width, int height, float u0, float v0, float u1,
              float v1) {
    float x0 = float(r.x) / float(width) * 2 - 1, x1 = float(r.x + r.width) / float(width) * 2 - 1;
    float y0 = 1 - float(r.y) / float(height) * 2, y1 = 1 - float(r.y + r.height) / float(height) * 2;
    const float quad[] = {x0, y0, u0, v0, x1, y0, u1, v0, x0, y1, u0, v1,
                          x1, y0, u1, v0, x1, y1, u1, v1, x0, y1, u0, v1};
    out.insert(out.end(), std::begin(quad), std::end(quad));
}

} // namespace

Compositor& Compositor::instance() {
    static Compositor compositor;
    return compositor;
}

// Returns to the state before the first prepare(). GL names are deleted only while their own
// context is current, since in another context the same numbers may name someone else's objects.
// Cairo images are freed in either case.
void Compositor::reset() {
    if (context_ && currentContext() == glContext_) {
        glDeleteProgram(program_);
        glDeleteProgram(overlayProgram_);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteTextures(1, &saveTexture_);
        glDeleteFramebuffers(1, &saveFramebuffer_);
        for (auto& [key, texture] : pixelTextures_) glDeleteTextures(1, &texture.texture);
        for (auto* list : {&surfaces_, &parked_})
            for (auto& surface : *list) {
                glDeleteTextures(1, &surface->texture);
                glDeleteFramebuffers(1, &surface->framebuffer);
            }
    }
    // Cleared before the dropSurface() calls below, which then make no GL calls and just free the
    // images.
    context_ = 0;
    glContext_ = nullptr;
    program_ = overlayProgram_ = buffer_ = vertexArray_ = saveTexture_ = saveFramebuffer_ = 0;
    pixelTextures_.clear();
    for (auto* list : {&surfaces_, &parked_})
        for (auto& surface : *list) {
            surface->texture = surface->framebuffer = 0; // deleted above, or its context is gone
            dropSurface(*surface);
        }
    surfaces_.clear();
    parked_.clear();
    upload_.clear();
    uploadedVertices_.clear();
    saved_.clear();
    // With 0 here, a nonzero display generation makes the next draw() rebuild the surfaces.
    generation_ = 0;
    width_ = height_ = 0;
}

// Makes the programs, vertex array and save texture for the current context and target size, and
// returns at once when they already fit. A new size rebuilds everything, because the save texture
// and the surfaces' boxes are in target pixels. It expects texture unit 0 to be active, as
// SavedState leaves it.
bool Compositor::prepare(int width, int height) {
    if (context_ && (currentContext() != glContext_ || width != width_ || height != height_)) {
        // Another context's names mean nothing here: forget them without deleting.
        if (currentContext() != glContext_) context_ = 0;
        reset();
    }
    if (context_) return true;
    // Blits and vertex arrays are ES 3; an ES 2 context shows no views (said once).
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Compares the first 11 characters: "OpenGL ES 3.2 ..." passes, while "OpenGL ES 2.0 ..." and
    // a desktop version string do not.
    if (!version || strncmp(version, "OpenGL ES 3", 11) != 0) {
        static bool told = false;
        if (!told) engine::log("Compositor: %s has no framebuffer blits: the view layer is not shown", version ? version : "no GL");
        told = true;
        return false;
    }
    glContext_ = currentContext();
    width_ = width;
    height_ = height;
    GLint previousProgram = 0, previousTexture = 0, previousFramebuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    auto link = [](const char* fragmentSource) -> GLuint {
        GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
        if (!vs || !fs) {
            // One of the two may be 0 here, which glDeleteShader ignores.
            glDeleteShader(vs);
            glDeleteShader(fs);
            return 0;
        }
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Locations take effect at link time, so they are bound before it. Sharing 0 and 1 lets
        // one vertex array serve both programs.
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_uv");
        glLinkProgram(program);
        // The shaders stay attached, so GL frees them together with the program.
        glDeleteShader(vs);
        glDeleteShader(fs);
        // glUniform1i acts on the program in use, so the new one must be current to get its
        // sampler pointed at unit 0.
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        return program;
    };
    program_ = link(kFragmentShader);
    solidLocation_ = glGetUniformLocation(program_, "u_solid");
    texturedLocation_ = glGetUniformLocation(program_, "u_mode");
    overlayProgram_ = link(kOverlayFragmentShader);
    // draw() assumes that the program recorded in SavedState is still bound when it skips
    // redundant glUseProgram calls, so the caller's program goes back here.
    glUseProgram(GLuint(previousProgram));
    if (!program_ || !overlayProgram_) {
        glDeleteProgram(program_);
        glDeleteProgram(overlayProgram_);
        program_ = overlayProgram_ = 0;
        engine::log("Compositor: no program");
        return false;
    }
    GLint previousVertexArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenBuffers(1, &buffer_);
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // A vertex is four floats: position at byte 0, texture coordinates at byte 8, 16 bytes to the
    // next. These calls record buffer_ in the vertex array, so new data can later be put in the
    // buffer without describing it again.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glBindVertexArray(GLuint(previousVertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    // The new buffer is empty, so draw() must not take last time's quads for uploaded.
    uploadedVertices_.clear();

    auto makeTexture = [&](GLuint* name) {
        glGenTextures(1, name);
        glBindTexture(GL_TEXTURE_2D, *name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    };
    // As large as the target, so a saved rectangle has the same coordinates in both framebuffers.
    makeTexture(&saveTexture_);
    glGenFramebuffers(1, &saveFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, saveFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, saveTexture_, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));

    generation_ = 0;
    // Set last: a prepare() that failed earlier leaves 0, and the next call tries again.
    context_ = 1;
    return true;
}

// Frees what the surface owns and leaves it empty but usable. The texture and framebuffer names
// are forgotten even when their context is not current; the cairo image does not depend on a
// context and is freed regardless.
void Compositor::dropSurface(Surface& surface) {
    if (context_ && currentContext() == glContext_) {
        if (surface.texture) glDeleteTextures(1, &surface.texture);
        if (surface.framebuffer) glDeleteFramebuffers(1, &surface.framebuffer);
    }
    surface.texture = surface.framebuffer = 0;
    if (surface.image) cairo_surface_destroy(surface.image);
    surface.image = nullptr;
}

// Rebuilds surfaces_, whose order is the drawing order: window by window, first the window's own
// drawing, then one surface per direct subview with its whole tree. Surfaces are taken over from
// the previous lists, and one is drawn again only if its generation, box or baked alpha differs.
void Compositor::refreshSurfaces() {
    auto& app = Application::instance();
    auto windows = app.visibleWindows();
    // Stays 1 when no shown view hosts the game frame; if several do, the last one visited counts.
    hostAlpha_ = 1;
    for (auto& window : windows)
        visitShown(window, [&](const std::shared_ptr<View>& view) {
            if (view->hostsGameFrame()) hostAlpha_ = shownAlpha(*view);
        });
    Size screen = app.screenBounds().size();
    // Pixels per screen unit: 1280 pixels over a screen 640 wide give 2.
    const double sx = width_ / screen.width, sy = height_ / screen.height;
    // The pixels a view draws on, as shown (transforms included), widened by
    // one pixel for antialiasing, within the screen; empty when it draws nothing.
    auto drawnBox = [&](const std::shared_ptr<View>& view, Rect& box) {
        bool draws = view->hasContent() || view->backgroundColor().a > 0 || view->pixelSource() ||
                     view->borderWidth() > 0;
        if (!draws) return;
        platform::ui::Rect b = view->bounds();
        // Starts inside out, so the first corner sets both ends. All four corners are needed,
        // since under a rotation any of them can be the outermost.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (Point corner : {Point{b.x, b.y}, Point{b.x + b.width, b.y}, Point{b.x, b.y + b.height},
                             Point{b.x + b.width, b.y + b.height}}) {
            Point p = view->convertToScreen(corner);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        // At scale 2, x from 10.2 to 20.5 becomes 20.4 to 41, rounded outwards to 20 and 41, then
        // widened to 19 and 42.
        int left = std::max(0, int(std::floor(x0 * sx)) - 1), top = std::max(0, int(std::floor(y0 * sy)) - 1);
        int right = std::min(width_, int(std::ceil(x1 * sx)) + 1), bottom = std::min(height_, int(std::ceil(y1 * sy)) + 1);
        if (right <= left || bottom <= top) return;
        // Width 0 marks a box that is still empty. Joining with it would wrongly stretch the
        // result to the screen's top left corner.
        if (box.width <= 0) {
            box = {left, top, right - left, bottom - top};
            return;
        }
        int r = std::max(box.x + box.width, right), d = std::max(box.y + box.height, bottom);
        box.x = std::min(box.x, left);
        box.y = std::min(box.y, top);
        box.width = r - box.x;
        box.height = d - box.y;
    };
    std::vector<std::unique_ptr<Surface>> next;
    // Moves a cached surface out of either list, leaving a null slot that the parking loop below
    // skips. The key alone is not enough to find one: `own` tells a window's own drawing from a
    // view's tree.
    auto take = [&](const void* key, bool own) -> std::unique_ptr<Surface> {
        for (auto* list : {&surfaces_, &parked_})
            for (auto& surface : *list)
                if (surface && surface->key == key && surface->own == own) return std::move(surface);
        auto made = std::make_unique<Surface>();
        made->key = key;
        made->own = own;
        return made;
    };
    for (auto& window : windows) {
        if (window->isHidden() || window->alpha() <= 0) continue;
        const double windowAlpha = window->alpha();
        // The window's own drawing, then each view in it, back to front.
        std::vector<std::pair<std::shared_ptr<View>, bool>> roots;
        roots.emplace_back(window, true);
        for (auto& sub : window->subviews()) roots.emplace_back(sub, false);
        for (auto& [root, own] : roots) {
            if (!own && (root->isHidden() || root->alpha() <= 0)) continue;
            Rect box;
            if (own) drawnBox(root, box);
            else visitShown(root, [&](const std::shared_ptr<View>& view) { drawnBox(view, box); });
            if (box.width <= 0) continue;
            auto surface = take(root.get(), own);
            // A surface that take() has just made has no root yet and comes through here too, with
            // nothing to free.
            if (surface->root.lock() != root) { // a new view at a freed view's address
                dropSurface(*surface);
                *surface = Surface{root.get(), own};
            }
            surface->root = root;
            // A game view's alpha darkens the frame; its subviews keep theirs drawn in.
            const bool baked = !own && root->hostsGameFrame();
            // -1 stands for no alpha drawn in, so a view that starts or stops hosting the game
            // frame is drawn again.
            const double bakedAlpha = baked ? root->alpha() : -1;
            // Applied when the surface is put on the target: a window at 0.5 and a view at 0.4
            // give 0.2. It is not among the values compared below, so a changed alpha does not by
            // itself call for a new drawing. A game view's own alpha is left out, as it would
            // otherwise count twice.
            surface->alpha = float(own || baked ? windowAlpha : windowAlpha * root->alpha());
            // The window's own changes (its frame, clip, transform) place its views anew.
            const uint64_t generation =
                own ? root->ownGeneration() : std::max(root->treeGeneration(), window->ownGeneration());
            // The box's position matters as well as its size, because the image is drawn relative
            // to the box's corner.
            if (!surface->image || surface->generation != generation || surface->bakedAlpha != bakedAlpha ||
                surface->box.x != box.x || surface->box.y != box.y || surface->box.width != box.width ||
                surface->box.height != box.height) {
                surface->generation = generation;
                surface->bakedAlpha = bakedAlpha;
                refreshSurface(*surface, window, own ? nullptr : root.get(), box);
            }
            // Without an image, cairo could not make one of this size; the surface is dropped and
            // a later refresh starts anew.
            if (surface->image) next.push_back(std::move(surface));
            else dropSurface(*surface);
        }
    }
    // Surfaces not shown now are kept while their views stay in a window
    // (a window hidden and shown again draws nothing again).
    std::vector<std::unique_ptr<Surface>> parked;
    for (auto* list : {&surfaces_, &parked_})
        for (auto& surface : *list) {
            if (!surface) continue;
            auto root = surface->root.lock();
            // A view taken out of its superview or already freed loses its surface. A window's own
            // surface stays as long as the window lives.
            if (root && (surface->own || root->superview())) parked.push_back(std::move(surface));
            else dropSurface(*surface);
        }
    surfaces_ = std::move(next);
    parked_ = std::move(parked);
}

// Draws the tree under `root`, or just the window's own content when `root` is null, and sends the
// bands whose pixels changed to the texture. A box that merely moved keeps its image, texture and
// previous pixels, so bands that come out the same cost no upload.
void Compositor::refreshSurface(Surface& surface, const std::shared_ptr<View>& window, const View* root, Rect box) {
    if (!surface.image || surface.box.width != box.width || surface.box.height != box.height) {
        if (surface.image) cairo_surface_destroy(surface.image);
        surface.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
        if (cairo_surface_status(surface.image) != CAIRO_STATUS_SUCCESS) {
            engine::log("Compositor: no %dx%d surface", box.width, box.height);
            cairo_surface_destroy(surface.image);
            surface.image = nullptr;
            return;
        }
        if (!surface.texture) glGenTextures(1, &surface.texture);
        glBindTexture(GL_TEXTURE_2D, surface.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, box.width, box.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Read by the blits of opaque pieces.
        if (!surface.framebuffer) glGenFramebuffers(1, &surface.framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface.texture, 0);
        // `previous` holds the pixels last uploaded, with no padding between rows. The band count
        // rounds up: (100 + 31) / 32 = 4.
        surface.previous.assign(size_t(box.width) * box.height * 4, 0);
        surface.bands.assign(size_t((box.height + kBandRows - 1) / kBandRows), Band{});
        // The new texture's contents are undefined while `previous` is all zero. Without this flag
        // a transparent band would compare as unchanged and never be uploaded.
        surface.fresh = true;
    }
    surface.box = box;
    Size screen = Application::instance().screenBounds().size();
    if (!Renderer::drawSurface(surface.image, *window, root, width_ / screen.width, height_ / screen.height, box.x,
                               box.y, root && root->hostsGameFrame()))
        return;
    ++renders_;
    const int width = box.width, height = box.height;
    const uint8_t* data = cairo_image_surface_get_data(surface.image);
    // Cairo may pad its rows, so they are compared and copied one at a time rather than as a
    // block.
    const int stride = cairo_image_surface_get_stride(surface.image);
    const size_t rowBytes = size_t(width) * 4;
    glBindTexture(GL_TEXTURE_2D, surface.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t b = 0; b < surface.bands.size(); ++b) {
        int top = int(b) * kBandRows, rows = std::min(kBandRows, height - top);
        bool changed = surface.fresh;
        for (int y = top; y < top + rows && !changed; ++y)
            changed = std::memcmp(data + size_t(y) * stride, surface.previous.data() + size_t(y) * rowBytes, rowBytes) != 0;
        // An unchanged band also keeps its pieces, as they follow from its pixels alone.
        if (!changed) continue;
        for (int y = top; y < top + rows; ++y)
            std::memcpy(surface.previous.data() + size_t(y) * rowBytes, data + size_t(y) * stride, rowBytes);
        // Each tile of the band keeps the rectangle of its visible pixels
        // and whether they are all opaque (drawn then without blending, the
        // software rasterizer's plain-copy path); neighbours alike are one piece.
        auto& pieces = surface.bands[b].pieces;
        pieces.clear();
        for (int x0 = 0; x0 < width; x0 += kTileColumns) {
            int x1 = std::min(x0 + kTileColumns, width);
            // Starts as an empty rectangle; maxX still at -1 after the scan means that nothing in
            // the tile is visible.
            int minX = x1, minY = top + rows, maxX = -1, maxY = -1;
            size_t visible = 0, opaque = 0;
            for (int y = top; y < top + rows; ++y) {
                const uint8_t* row = data + size_t(y) * stride;
                for (int x = x0; x < x1; ++x) {
                    uint8_t a = row[x * 4 + 3];
                    if (a == 0) continue;
                    ++visible;
                    opaque += a == 255;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = y;
                }
            }
            // A fully transparent tile yields no piece, so nothing is drawn or saved for it.
            if (maxX < 0) continue;
            Piece piece{{minX, minY, maxX - minX + 1, maxY - minY + 1}, false};
            // Both tests are needed. A full 64x32 tile has 2048 pixels; with one corner pixel
            // transparent the rectangle stays 64x32 but just 2047 are visible, so the piece must
            // be blended.
            piece.opaque = opaque == visible && visible == size_t(piece.rect.width) * size_t(piece.rect.height);
            if (!pieces.empty()) {
                Piece& last = pieces.back();
                // Two full tiles at x 0 and 64 become one piece 128 wide. Differing tops, heights
                // or opacity, or a gap between them, keep pieces apart.
                if (last.opaque == piece.opaque && last.rect.y == piece.rect.y && last.rect.height == piece.rect.height &&
                    last.rect.x + last.rect.width == piece.rect.x) {
                    last.rect.width += piece.rect.width;
                    continue;
                }
            }
            pieces.push_back(piece);
        }
        // In RGBA byte order, so that the surfaces' shader is a plain copy,
        // and bottom row first, as framebuffers hold rows, so that opaque
        // pieces are copied to the screen by unflipped blits.
        upload_.resize(rowBytes * size_t(rows));
        for (int y = top; y < top + rows; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            // Row y of the image ends up in texture row height - 1 - y. With height 100 and the
            // band at 32, row 32 goes to row 31 of the upload, which starts at texture row 100 -
            // 32 - 32 = 36, hence row 67.
            uint8_t* out = upload_.data() + size_t(top + rows - 1 - y) * rowBytes;
            for (int x = 0; x < width; ++x, out += 4) {
                // Cairo packs a pixel as alpha, red, green, blue from the highest byte down, with
                // colours already multiplied by alpha, so just the order changes.
                uint32_t p = row[x];
                out[0] = uint8_t(p >> 16);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p);
                out[3] = uint8_t(p >> 24);
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - top - rows, width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                        upload_.data());
        uploadedRows_ += uint64_t(rows);
    }
    surface.fresh = false;
}

// Lists the views that bring their own pixels, back to front, and updates their textures. It runs
// on each draw(), so a new source generation shows even when the display generation stands still.
// Textures still in use move from pixelTextures_ to `kept`; those left behind are deleted at the
// end, including those of views merely hidden or off screen, which are uploaded again on their
// return.
void Compositor::collectPixelViews() {
    pixelDraws_.clear();
    auto& app = Application::instance();
    Rect screen{0, 0, width_, height_};
    double sx = width_ / app.screenBounds().width, sy = height_ / app.screenBounds().height;
    std::map<const void*, PixelTexture> kept;
    for (auto& window : app.visibleWindows())
        visitShown(window, [&](const std::shared_ptr<View>& view) {
            auto source = view->pixelSource();
            if (!source || source->pixels.empty()) return;
            auto frame = TestDriver::screenFrame(*view);
            Rect rect{int(std::lround(frame.x * sx)), int(std::lround(frame.y * sy)),
                      int(std::lround(frame.width * sx)), int(std::lround(frame.height * sy))};
            // The clipped corners just decide whether the view shows at all. `rect` stays whole,
            // so the picture is cut off at the screen's edge and not squeezed.
            int x0 = std::max(rect.x, screen.x), y0 = std::max(rect.y, screen.y);
            int x1 = std::min(rect.x + rect.width, width_), y1 = std::min(rect.y + rect.height, height_);
            if (x1 <= x0 || y1 <= y0) return;
            const void* key = view.get();
            auto found = pixelTextures_.find(key);
            PixelTexture texture = found != pixelTextures_.end() ? found->second : PixelTexture{};
            // Without this the closing loop would delete a texture that `kept` still uses.
            if (found != pixelTextures_.end()) pixelTextures_.erase(found);
            if (!texture.texture) glGenTextures(1, &texture.texture);
            const RgbaImage& pixels = source->pixels;
            if (texture.generation != source->generation || texture.width != pixels.width ||
                texture.height != pixels.height) {
                // Premultiplied, as everything the compositor blends (opaque
                // pixels already are).
                std::vector<uint8_t> premultiplied;
                if (!source->opaque) {
                    premultiplied.assign(source->bytes(), source->bytes() + size_t(pixels.width) * pixels.height * 4);
                    // Adding 127 rounds to the nearest value: colour 200 at alpha 128 gives (25600
                    // + 127) / 255 = 100. Alpha itself, the fourth byte, is left as it is.
                    for (size_t i = 0; i + 3 < premultiplied.size(); i += 4)
                        for (int c = 0; c < 3; ++c)
                            premultiplied[i + c] = uint8_t((premultiplied[i + c] * premultiplied[i + 3] + 127) / 255);
                }
                const uint8_t* data = source->opaque ? source->bytes() : premultiplied.data();
                glBindTexture(GL_TEXTURE_2D, texture.texture);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                // A new frame of the same size (video) replaces the pixels in place.
                if (texture.width == pixels.width && texture.height == pixels.height)
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE, data);
                else
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 data);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, texture.filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texture.filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                texture.generation = source->generation;
                texture.width = pixels.width;
                texture.height = pixels.height;
            }
            // Pixels drawn at their own size need no filtering: the software
            // rasterizer samples them several times faster.
            int filter = rect.width == pixels.width && rect.height == pixels.height ? GL_NEAREST : GL_LINEAR;
            if (texture.filter != filter) {
                glBindTexture(GL_TEXTURE_2D, texture.texture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                texture.filter = filter;
            }
            kept[key] = texture;
            float alpha = float(shownAlpha(*view));
            // Opaque pixels in a fading view still need blending, so both conditions must hold.
            pixelDraws_.push_back({key, rect, alpha, source->opaque && alpha >= 1});
        });
    for (auto& [key, texture] : pixelTextures_) glDeleteTextures(1, &texture.texture); // views gone
    pixelTextures_ = std::move(kept);
}

// Saves the pixels about to be covered, so that end() can restore them. On false nothing was drawn
// and end() has nothing to do.
bool Compositor::begin(uint32_t framebuffer, int width, int height) { return draw(framebuffer, width, height, true); }

// Draws for good: the covered pixels are not copied, and the emptied list makes a later end() do
// nothing.
bool Compositor::drawOver(uint32_t framebuffer, int width, int height) {
    bool drawn = draw(framebuffer, width, height, false);
    saved_.clear();
    return drawn;
}

// Builds one vertex list, then draws from it with a running offset. Quads must therefore be pushed
// in the order they are drawn: the dimming quad, the pixel views, then per surface the opaque and
// the translucent ones. Pixel views thus lie beneath the surfaces. Returns false when nothing is
// to be shown.
bool Compositor::draw(uint32_t framebuffer, int width, int height, bool keepCovered) {
    saved_.clear();
    auto& app = Application::instance();
    if (width <= 0 || height <= 0 || app.visibleWindows().empty()) return false;
    SavedState state; // every change below is undone when it goes
    if (!prepare(width, height)) return false;
    uint64_t generation = View::displayGeneration();
    if (generation != generation_) {
        refreshSurfaces();
        generation_ = generation;
    }
    collectPixelViews();

    std::vector<float> vertices;
    // Dimming touches the whole frame, so one full rectangle is saved in place of the separate
    // ones below.
    if (hostAlpha_ < 1) saved_.push_back({0, 0, width, height});
    for (const auto& draw : pixelDraws_) {
        pushQuad(vertices, draw.rect, width, height, 0, 0, 1, 1);
        if (hostAlpha_ >= 1) saved_.push_back(draw.rect);
    }
    // Per surface, pieces of neighbouring bands over the same columns are one
    // quad; opaque ones first, drawn without blending unless the surface
    // fades (its alpha below 1).
    struct SurfaceDraw {
        uint32_t texture, framebuffer;
        float alpha;
        GLsizei opaque, translucent; // quads
        Rect box;
        std::vector<Rect> copies; // opaque pieces at full alpha, copied by blits
    };
    std::vector<SurfaceDraw> surfaceDraws;
    for (const auto& surface : surfaces_) {
        if (surface->alpha <= 0) continue;
        std::vector<Rect> rects[2]; // translucent, opaque
        for (const auto& band : surface->bands)
            for (const auto& piece : band.pieces) {
                auto& list = rects[piece.opaque];
                Rect r = piece.rect;
                r.x += surface->box.x;
                r.y += surface->box.y;
                // Pieces at rows 0 to 31 and 32 to 63 with the same x and width become one 64
                // high. Bands are walked from the top, so a piece can only continue one already
                // listed.
                auto above = std::find_if(list.begin(), list.end(), [&](const Rect& last) {
                    return last.x == r.x && last.width == r.width && last.y + last.height == r.y;
                });
                if (above != list.end()) above->height += r.height;
                else list.push_back(r);
            }
        if (rects[0].empty() && rects[1].empty()) continue;
        const Rect& box = surface->box;
        // Opaque pieces of a surface at full alpha replace what lies under
        // them pixel for pixel: a blit, which the software driver copies
        // with the CPU at once, where a draw costs a rasteriser pass of its
        // own (its threads woken, the frame's bins set up) of about half a
        // millisecond.
        const bool copied = surface->alpha >= 1 && surface->framebuffer;
        SurfaceDraw surfaceDraw{surface->texture, surface->framebuffer, std::min(1.0f, surface->alpha), 0,
                                GLsizei(rects[0].size()), box, {}};
        if (copied) surfaceDraw.copies = rects[1];
        else surfaceDraw.opaque = GLsizei(rects[1].size());
        // Opaque before translucent, matching the drawing loop below. Pieces of one surface never
        // overlap, as each lies within its own tiles, so this order does not change the picture.
        for (int opaque : {1, 0})
            for (const Rect& r : rects[opaque]) {
                // Rows are stored bottom first.
                if (!(opaque && copied))
                    pushQuad(vertices, r, width, height, float(r.x - box.x) / box.width,
                             1 - float(r.y - box.y) / box.height, float(r.x - box.x + r.width) / box.width,
                             1 - float(r.y - box.y + r.height) / box.height);
                // Recorded for copied pieces too, since a blit covers the target just as a quad
                // does.
                if (hostAlpha_ >= 1) saved_.push_back(r);
            }
        surfaceDraws.push_back(std::move(surfaceDraw));
    }
    if (saved_.empty()) return false;

    target_ = framebuffer;
    glDisable(GL_SCISSOR_TEST); // blits and draws alike
    if (keepCovered) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, saveFramebuffer_);
        // Framebuffer rows count from the bottom: on a target 720 high, a rectangle at y 100 and
        // 50 high starts at row 570.
        for (const Rect& r : saved_) {
            int y0 = height - r.y - r.height;
            glBlitFramebuffer(r.x, y0, r.x + r.width, y0 + r.height, r.x, y0, r.x + r.width, y0 + r.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Blending and programs are set only as the draws need them: an idle
    // opaque box then changes no blend state at all, and the software
    // driver revalidates less per frame.
    bool blending = state.blend, blendSet = false;
    // Tracks the real GL switch, starting from the caller's. The blend function is set once, on
    // first need; its source factor is ONE because the colours are already multiplied by alpha.
    auto blend = [&](bool on) {
        if (on && !blendSet) {
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            blendSet = true;
        }
        if (on != blending) on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        blending = on;
    };
    GLuint program = GLuint(state.program);
    auto use = [&](GLuint wanted) {
        if (wanted != program) glUseProgram(wanted);
        program = wanted;
    };
    glBindVertexArray(vertexArray_); // its attributes read buffer_, set up once
    if (hostAlpha_ < 1) {
        std::vector<float> full;
        pushQuad(full, {0, 0, width, height}, width, height, 0, 0, 1, 1);
        // Goes in front, so it takes vertices 0 to 5 and the other quads start at 6.
        vertices.insert(vertices.begin(), full.begin(), full.end());
    }
    if (vertices != uploadedVertices_) { // the same quads as last frame while nothing moves
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_DYNAMIC_DRAW);
        uploadedVertices_ = vertices;
    }
    GLint first = 0;
    if (hostAlpha_ < 1) {
        // The game view's alpha over black: the frame keeps `alpha` of itself.
        use(program_);
        blend(true);
        // Black at alpha 1 - hostAlpha_ leaves that share out: at 0.25 the quad's alpha is 0.75
        // and the frame keeps a quarter of its brightness. A mode of 0 in x makes the shader use
        // this colour and ignore the texture.
        glUniform4f(solidLocation_, 0, 0, 0, float(1 - hostAlpha_));
        glUniform2f(texturedLocation_, 0, 1);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        first = 6;
    }
    for (const auto& draw : pixelDraws_) {
        glBindTexture(GL_TEXTURE_2D, pixelTextures_[draw.key].texture);
        if (draw.opaque) {
            // Opaque pixels replace what lies under them with a plain copy:
            // the software rasterizer's unblended path is the cheaper one.
            use(overlayProgram_);
            blend(false);
        } else {
            use(program_);
            blend(true);
            glUniform4f(solidLocation_, 0, 0, 0, 0);
            glUniform2f(texturedLocation_, 1, draw.alpha);
        }
        glDrawArrays(GL_TRIANGLES, first, 6);
        first += 6;
    }
    for (const auto& draw : surfaceDraws) {
        if (!draw.copies.empty()) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, draw.framebuffer);
            for (const Rect& r : draw.copies) {
                // Both rows count from the bottom. For a box at y 100, 200 high, a piece at y 120,
                // 32 high, is read from row 200 - 20 - 32 = 148; on a target 720 high it is
                // written at row 568.
                int sx = r.x - draw.box.x, sy = draw.box.height - (r.y - draw.box.y) - r.height;
                int dy = height - r.y - r.height;
                glBlitFramebuffer(sx, sy, sx + r.width, sy + r.height, r.x, dy, r.x + r.width, dy + r.height,
                                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
        }
        // With its pieces all copied, the surface has no quads in the vertex list, so `first`
        // stays put.
        if (!draw.opaque && !draw.translucent) continue;
        glBindTexture(GL_TEXTURE_2D, draw.texture);
        // The plain copy ignores opacity, so it serves just surfaces at full alpha; the other
        // program scales colour and alpha together.
        if (draw.alpha >= 1) {
            use(overlayProgram_);
        } else {
            use(program_);
            glUniform4f(solidLocation_, 0, 0, 0, 0);
            glUniform2f(texturedLocation_, 1, draw.alpha);
        }
        for (int opaque : {1, 0}) {
            GLsizei count = (opaque ? draw.opaque : draw.translucent) * 6;
            if (!count) continue;
            // Even opaque pieces are blended while the surface fades, or they would replace what
            // lies under them with darkened colours.
            blend(!opaque || draw.alpha < 1);
            glDrawArrays(GL_TRIANGLES, first, count);
            first += count;
        }
    }
    return true;
}

// Copies the saved rectangles back to the framebuffer begin() drew on, leaving it as it was before
// the views. In another context target_ and saveFramebuffer_ would name other objects, so it does
// nothing there. Blits depend on the two framebuffer bindings and the scissor test, so no other
// state is saved.
void Compositor::end() {
    if (saved_.empty() || !context_ || currentContext() != glContext_) return;
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, saveFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_);
    for (const Rect& r : saved_) {
        int y0 = height_ - r.y - r.height;
        glBlitFramebuffer(r.x, y0, r.x + r.width, y0 + r.height, r.x, y0, r.x + r.width, y0 + r.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // A second end() without a new begin() then does nothing, and cannot put old pixels over a
    // newer frame.
    saved_.clear();
}

} // namespace platform::ui
