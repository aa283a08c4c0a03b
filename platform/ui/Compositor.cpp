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

constexpr int kBandRows = 32;
constexpr int kTileColumns = 64; // the software rasterizer's tile width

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

void* currentContext() {
    if (void* egl = eglGetCurrentContext()) return egl;
    return SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GL_GetCurrentContext() : nullptr;
}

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

template <typename Visit>
void visitShown(const std::shared_ptr<View>& view, const Visit& visit) {
    if (view->isHidden() || view->alpha() <= 0) return;
    visit(view);
    for (auto& sub : view->subviews()) visitShown(sub, visit);
}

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

void Compositor::reset() {
    if (context_ && currentContext() == glContext_) {
        glDeleteProgram(program_);
        glDeleteProgram(overlayProgram_);
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteTextures(1, &overlayTexture_);
        glDeleteTextures(1, &saveTexture_);
        glDeleteFramebuffers(1, &saveFramebuffer_);
        for (auto& [key, texture] : pixelTextures_) glDeleteTextures(1, &texture.texture);
    }
    context_ = 0;
    glContext_ = nullptr;
    program_ = overlayProgram_ = buffer_ = vertexArray_ = overlayTexture_ = saveTexture_ = saveFramebuffer_ = 0;
    pixelTextures_.clear();
    if (overlay_) cairo_surface_destroy(overlay_);
    overlay_ = nullptr;
    previous_.clear();
    upload_.clear();
    uploadedVertices_.clear();
    bands_.clear();
    saved_.clear();
    drawn_ = {};
    generation_ = 0;
    width_ = height_ = 0;
}

bool Compositor::prepare(int width, int height) {
    if (context_ && (currentContext() != glContext_ || width != width_ || height != height_)) {
        // Another context's names mean nothing here: forget them without deleting.
        if (currentContext() != glContext_) context_ = 0;
        reset();
    }
    if (context_) return true;
    // Blits and vertex arrays are ES 3; an ES 2 context shows no views (said once).
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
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
            glDeleteShader(vs);
            glDeleteShader(fs);
            return 0;
        }
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "a_position");
        glBindAttribLocation(program, 1, "a_uv");
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        return program;
    };
    program_ = link(kFragmentShader);
    solidLocation_ = glGetUniformLocation(program_, "u_solid");
    texturedLocation_ = glGetUniformLocation(program_, "u_mode");
    overlayProgram_ = link(kOverlayFragmentShader);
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
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glBindVertexArray(GLuint(previousVertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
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
    makeTexture(&overlayTexture_);
    makeTexture(&saveTexture_);
    glGenFramebuffers(1, &saveFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, saveFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, saveTexture_, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));

    overlay_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    previous_.assign(size_t(width) * height * 4, 0);
    bands_.assign(size_t((height + kBandRows - 1) / kBandRows), Band{});
    {
        cairo_t* cr = cairo_create(overlay_); // a new image surface's pixels are not defined
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    drawn_ = {};
    generation_ = 0;
    context_ = 1;
    return true;
}

void Compositor::refreshOverlay() {
    auto& app = Application::instance();
    auto windows = app.visibleWindows();
    hostAlpha_ = 1;
    for (auto& window : windows)
        visitShown(window, [&](const std::shared_ptr<View>& view) {
            if (view->hostsGameFrame()) hostAlpha_ = shownAlpha(*view);
        });
    // Only where views draw, now or last time, is drawn again.
    Size screen = app.screenBounds().size();
    double sx = width_ / screen.width, sy = height_ / screen.height;
    Rect box{width_, height_, 0, 0};
    int right = 0, bottom = 0;
    for (auto& window : windows)
        visitShown(window, [&](const std::shared_ptr<View>& view) {
            bool draws = view->hasContent() || view->backgroundColor().a > 0 || view->pixelSource() ||
                         view->borderWidth() > 0;
            if (!draws) return;
            // The corners as shown, transforms included.
            platform::ui::Rect b = view->bounds();
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (Point corner : {Point{b.x, b.y}, Point{b.x + b.width, b.y}, Point{b.x, b.y + b.height},
                                 Point{b.x + b.width, b.y + b.height}}) {
                Point p = view->convertToScreen(corner);
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            platform::ui::Rect frame{x0, y0, x1 - x0, y1 - y0};
            box.x = std::min(box.x, std::max(0, int(std::floor(frame.x * sx)) - 1));
            box.y = std::min(box.y, std::max(0, int(std::floor(frame.y * sy)) - 1));
            right = std::max(right, std::min(width_, int(std::ceil((frame.x + frame.width) * sx)) + 1));
            bottom = std::max(bottom, std::min(height_, int(std::ceil((frame.y + frame.height) * sy)) + 1));
        });
    box = right > box.x && bottom > box.y ? Rect{box.x, box.y, right - box.x, bottom - box.y} : Rect{};
    Rect region = drawn_;
    if (box.width > 0) {
        if (region.width <= 0) {
            region = box;
        } else {
            int x1 = std::max(region.x + region.width, box.x + box.width);
            int y1 = std::max(region.y + region.height, box.y + box.height);
            region.x = std::min(region.x, box.x);
            region.y = std::min(region.y, box.y);
            region.width = x1 - region.x;
            region.height = y1 - region.y;
        }
    }
    drawn_ = box;
    if (region.width <= 0 || region.height <= 0) return;
    if (!Renderer::drawOverlay(overlay_, windows, screen,
                               {double(region.x), double(region.y), double(region.width), double(region.height)}))
        return;
    ++renders_;
    const uint8_t* data = cairo_image_surface_get_data(overlay_);
    const int stride = cairo_image_surface_get_stride(overlay_);
    const size_t rowBytes = size_t(width_) * 4;
    glBindTexture(GL_TEXTURE_2D, overlayTexture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const size_t left = size_t(region.x) * 4, spanBytes = size_t(region.width) * 4;
    for (size_t b = size_t(region.y / kBandRows); b < bands_.size() && int(b) * kBandRows < region.y + region.height;
         ++b) {
        int top = int(b) * kBandRows, rows = std::min(kBandRows, height_ - top);
        bool changed = false;
        for (int y = std::max(top, region.y); y < std::min(top + rows, region.y + region.height) && !changed; ++y)
            changed = std::memcmp(data + size_t(y) * stride + left, previous_.data() + size_t(y) * rowBytes + left,
                                  spanBytes) != 0;
        if (!changed) continue;
        // Every visible pixel of the overlay lies in the region drawn. Each
        // tile of the band keeps the rectangle of its visible pixels and
        // whether they are all opaque (drawn then without blending, the
        // software rasterizer's plain-copy path); neighbours alike are one piece.
        for (int y = top; y < top + rows; ++y)
            std::memcpy(previous_.data() + size_t(y) * rowBytes + left, data + size_t(y) * stride + left, spanBytes);
        auto& pieces = bands_[b].pieces;
        pieces.clear();
        for (int tileX = region.x / kTileColumns * kTileColumns; tileX < region.x + region.width; tileX += kTileColumns) {
            int x0 = std::max(tileX, region.x), x1 = std::min({tileX + kTileColumns, region.x + region.width, width_});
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
            if (maxX < 0) continue;
            Piece piece{{minX, minY, maxX - minX + 1, maxY - minY + 1}, false};
            piece.opaque = opaque == visible && visible == size_t(piece.rect.width) * size_t(piece.rect.height);
            if (!pieces.empty()) {
                Piece& last = pieces.back();
                if (last.opaque == piece.opaque && last.rect.y == piece.rect.y && last.rect.height == piece.rect.height &&
                    last.rect.x + last.rect.width == piece.rect.x) {
                    last.rect.width += piece.rect.width;
                    continue;
                }
            }
            pieces.push_back(piece);
        }
        // In RGBA byte order, so that the overlay's shader is a plain copy.
        upload_.resize(rowBytes * size_t(rows));
        for (int y = top; y < top + rows; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            uint8_t* out = upload_.data() + size_t(y - top) * rowBytes;
            for (int x = 0; x < width_; ++x, out += 4) {
                uint32_t p = row[x];
                out[0] = uint8_t(p >> 16);
                out[1] = uint8_t(p >> 8);
                out[2] = uint8_t(p);
                out[3] = uint8_t(p >> 24);
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width_, rows, GL_RGBA, GL_UNSIGNED_BYTE, upload_.data());
        uploadedRows_ += uint64_t(rows);
    }
}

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
            int x0 = std::max(rect.x, screen.x), y0 = std::max(rect.y, screen.y);
            int x1 = std::min(rect.x + rect.width, width_), y1 = std::min(rect.y + rect.height, height_);
            if (x1 <= x0 || y1 <= y0) return;
            const void* key = view.get();
            auto found = pixelTextures_.find(key);
            PixelTexture texture = found != pixelTextures_.end() ? found->second : PixelTexture{};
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
            pixelDraws_.push_back({key, rect, alpha, source->opaque && alpha >= 1});
        });
    for (auto& [key, texture] : pixelTextures_) glDeleteTextures(1, &texture.texture); // views gone
    pixelTextures_ = std::move(kept);
}

bool Compositor::begin(uint32_t framebuffer, int width, int height) { return draw(framebuffer, width, height, true); }

bool Compositor::drawOver(uint32_t framebuffer, int width, int height) {
    bool drawn = draw(framebuffer, width, height, false);
    saved_.clear();
    return drawn;
}

bool Compositor::draw(uint32_t framebuffer, int width, int height, bool keepCovered) {
    saved_.clear();
    auto& app = Application::instance();
    if (width <= 0 || height <= 0 || app.visibleWindows().empty()) return false;
    SavedState state; // every change below is undone when it goes
    if (!prepare(width, height)) return false;
    uint64_t generation = View::displayGeneration();
    if (generation != generation_) {
        refreshOverlay();
        generation_ = generation;
    }
    collectPixelViews();

    std::vector<float> vertices;
    if (hostAlpha_ < 1) saved_.push_back({0, 0, width, height});
    for (const auto& draw : pixelDraws_) {
        pushQuad(vertices, draw.rect, width, height, 0, 0, 1, 1);
        if (hostAlpha_ >= 1) saved_.push_back(draw.rect);
    }
    // Pieces of neighbouring bands over the same columns are one quad;
    // opaque ones first, drawn without blending.
    std::vector<Rect> overlayRects[2]; // translucent, opaque
    for (const auto& band : bands_)
        for (const auto& piece : band.pieces) {
            auto& rects = overlayRects[piece.opaque];
            const Rect& r = piece.rect;
            auto above = std::find_if(rects.begin(), rects.end(), [&](const Rect& last) {
                return last.x == r.x && last.width == r.width && last.y + last.height == r.y;
            });
            if (above != rects.end()) above->height += r.height;
            else rects.push_back(r);
        }
    for (int opaque : {1, 0})
        for (const Rect& r : overlayRects[opaque]) {
            pushQuad(vertices, r, width, height, float(r.x) / width, float(r.y) / height, float(r.x + r.width) / width,
                     float(r.y + r.height) / height);
            if (hostAlpha_ >= 1) saved_.push_back(r);
        }
    if (saved_.empty()) return false;

    target_ = framebuffer;
    glDisable(GL_SCISSOR_TEST); // blits and draws alike
    if (keepCovered) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, saveFramebuffer_);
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
    if (!overlayRects[0].empty() || !overlayRects[1].empty()) {
        use(overlayProgram_);
        glBindTexture(GL_TEXTURE_2D, overlayTexture_);
        for (int opaque : {1, 0}) {
            GLsizei count = GLsizei(overlayRects[opaque].size() * 6);
            if (!count) continue;
            blend(!opaque);
            glDrawArrays(GL_TRIANGLES, first, count);
            first += count;
        }
    }
    return true;
}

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
    saved_.clear();
}

} // namespace platform::ui
