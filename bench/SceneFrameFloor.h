/*
 * Replays a fixed scene through raw GL calls and sends one text message per frame over a local
 * WebSocket, giving a benchmark a bare cost to compare against. Floor builds the GL context,
 * framebuffer, programs and textures once, then opens a Socket; each frame clears, draws the
 * sprites, uploads and draws a recorded SkeletalFrame, draws the label, queues the message and
 * waits for the GPU. GL work stays on the caller's thread, while Socket's service thread does the
 * network writes, the two meeting at a mutex-guarded queue and a few atomics. Callers check ok()
 * and have the context current before calling frames(), which does neither itself.
 */
#pragma once
// The floor of scene_frame: the scene's frame (bench/scene-frame/scene.js)
// as the same GL calls made from C on Mesa, and its WebSocket message
// through libwebsockets. Its own surfaceless context and a framebuffer of
// the game view's formats (the surface's RGB colour, 24-bit depth with
// stencil); the skeletal frames are the ones the game recorded, replayed in
// a cycle. Main thread of the benchmarks.

#include "platform/gl/Surface.h"

#include <GLES3/gl3.h>
#include <libwebsockets.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace scenefloor {

struct Shaders {
    std::string quadVertex, quadFragment, skeletalVertex, skeletalFragment;
};

// One frame of the middleware manager: its vertex and index bytes and each
// node's material record ([segments, first index, then page, blend source,
// blend destination, index count per segment]).
struct SkeletalFrame {
    // Vertices are 20 bytes each and indices are 16-bit; drawRecord() relies on both, and the
    // bytes are uploaded unchanged.
    std::vector<uint8_t> vertices, indices;
    // The outer index is the node. frame() draws at most the first two, since it has positions for
    // two.
    std::vector<std::vector<float>> records;
};

// A text WebSocket client on a service thread of its own: a message sent
// is queued and the thread woken, as our client does; echoes are counted.
class Socket {
public:
    // Blocks until the connection is established, has failed, or ten seconds have passed, so the
    // caller must check open() afterwards. Early returns leave open_ false.
    explicit Socket(int port) {
        lws_set_log_level(0, nullptr);
        // Static so that the array outlives this constructor; the all-null entry ends the list, as
        // libwebsockets requires.
        static const lws_protocols protocols[] = {{"scene-floor", callback, 0, 4096, 0, nullptr, 0},
                                                  {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        // The context's user pointer is how the static callback finds its way back to this object.
        info.user = this;
        context_ = lws_create_context(&info);
        if (!context_) return;
        lws_client_connect_info connect{};
        connect.context = context_;
        connect.address = "127.0.0.1";
        connect.port = port;
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        connect.local_protocol_name = protocols[0].name;
        connect.pwsi = &wsi_;
        if (!lws_client_connect_via_info(&connect)) return;
        // Started only after the connect call, so from here on the service loop runs on this
        // thread alone. It rechecks stopping_ each time lws_service returns.
        thread_ = std::thread([this] {
            while (!stopping_) lws_service(context_, 0);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!open_ && !failed_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Socket() {
        if (!context_) return;
        // The order matters: the flag is set before the wake so the loop sees it when lws_service
        // returns, and the thread is joined before the context it uses is destroyed. If connecting
        // failed at once, no thread exists and only the context is freed.
        stopping_ = true;
        lws_cancel_service(context_);
        if (thread_.joinable()) thread_.join();
        lws_context_destroy(context_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool open() const { return open_; }
    uint64_t echoes() const { return echoes_; }

    void send(std::string text) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // lws_write needs LWS_PRE writable bytes in front of the payload for the protocol
            // header, so they are reserved here and the text starts at that offset.
            outgoing_.push_back(std::string(LWS_PRE, '\0') + text);
        }
        // lws_cancel_service is the call meant for use from other threads. It makes the service
        // thread run the EVENT_WAIT_CANCELLED case, which in turn asks for a writable callback.
        lws_cancel_service(context_);
    }

private:
    static int callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t) {
        // Some callbacks can arrive with no usable context or user pointer; those are ignored.
        lws_context* context = lws_get_context(wsi);
        auto* self = context ? static_cast<Socket*>(lws_context_user(context)) : nullptr;
        if (!self) return 0;
        switch (reason) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            self->open_ = true;
            break;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLIENT_CLOSED:
            self->open_ = false;
            // Ends the constructor's wait early instead of letting it run to the ten-second limit.
            self->failed_ = true;
            break;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // Requesting the writable callback belongs on the service thread, which is why send()
            // only wakes it. Text queued before the connection opens stays in the queue until a
            // later wake finds open_ set.
            if (self->open_ && !self->outgoing_.empty()) lws_callback_on_writable(self->wsi_);
            break;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            // One message is written per writable callback, and another callback is requested if
            // more remain. The frame is moved out under the lock and written after it is released,
            // so send() never waits for a network write.
            std::string frame;
            bool more = false;
            {
                std::lock_guard<std::mutex> lock(self->mutex_);
                if (self->outgoing_.empty()) break;
                frame = std::move(self->outgoing_.front());
                self->outgoing_.pop_front();
                more = !self->outgoing_.empty();
            }
            const size_t size = frame.size() - LWS_PRE;
            // A result below the payload size, including a negative error, counts as failure;
            // returning -1 tells libwebsockets to close the connection.
            if (lws_write(wsi, reinterpret_cast<unsigned char*>(&frame[LWS_PRE]), size, LWS_WRITE_TEXT) <
                int(size))
                return -1;
            if (more) lws_callback_on_writable(wsi);
            break;
        }
        case LWS_CALLBACK_CLIENT_RECEIVE:
            // A long message can arrive in several pieces, so only the final one is counted: one
            // echo per message.
            if (lws_is_final_fragment(wsi)) ++self->echoes_;
            break;
        default:
            break;
        }
        (void)in;
        return 0;
    }

    lws_context* context_ = nullptr;
    lws* wsi_ = nullptr;
    std::thread thread_;
    // Guards outgoing_ only; the flags and the echo count are atomics because both threads use
    // them without this lock.
    std::mutex mutex_;
    std::deque<std::string> outgoing_;
    std::atomic<bool> open_{false}, failed_{false}, stopping_{false};
    std::atomic<uint64_t> echoes_{0};
};

class Floor {
public:
    // Sizes the scene shares with scene.js.
    static constexpr int kSprites = 200, kColumns = 20, kLabelW = 512, kLabelH = 128, kVertexBytes = 20;

    // Any early return leaves ready_ false and socket_ null, which ok() reports. The recorded
    // frames are not copied, so they must outlive this object.
    Floor(int width, int height, const Shaders& shaders, const std::vector<SkeletalFrame>* recorded, int peerPort)
        : width_(width), height_(height), recorded_(recorded) {
        platform::SurfaceOptions options;
        options.width = width;
        options.height = height;
        options.depthStencil = false;
        surface_ = platform::Surface::create(options);
        if (!surface_ || !surface_->makeCurrent()) return;
        // The game view's framebuffer: the surface's colour and a depth-stencil buffer.
        GLint colour = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, surface_->defaultFramebuffer());
        // Fetches the name of the colour renderbuffer behind the surface, so the new framebuffer
        // draws into the same storage. That name belongs to the surface and is not deleted by the
        // destructor.
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &colour);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(colour));
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        // One packed renderbuffer serves both the depth and the stencil attachment.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
        glViewport(0, 0, width, height);

        quadProgram_ = program(shaders.quadVertex, shaders.quadFragment, {"a_corner"});
        // The order of names fixes the indices used later: 0 screen, 1 centre, 2 size, 3 angle, 4
        // tint, 5 texture.
        for (const char* name : {"u_screen", "u_center", "u_size", "u_angle", "u_tint", "u_texture"})
            quadUniforms_.push_back(glGetUniformLocation(quadProgram_, name));
        skeletalProgram_ = program(shaders.skeletalVertex, shaders.skeletalFragment, {"a_position", "a_uv", "a_color"});
        // Indices here are 0 screen, 1 origin, 2 scale, 3 texture.
        for (const char* name : {"u_screen", "u_origin", "u_scale", "u_texture"})
            skeletalUniforms_.push_back(glGetUniformLocation(skeletalProgram_, name));
        // A unit square centred on the origin, ordered for a four-vertex triangle strip.
        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
        glGenBuffers(1, &corners_);
        glBindBuffer(GL_ARRAY_BUFFER, corners_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glGenBuffers(1, &vertices_);
        glGenBuffers(1, &indices_);
        sprites_[0] = texture(32, 32, GL_NEAREST);
        sprites_[1] = texture(64, 64, GL_LINEAR, true);
        // Slot 0 stays zero so that the page numbers 1 and 2 in the records index the array
        // directly.
        pages_[1] = texture(64, 64, GL_NEAREST);
        pages_[2] = texture(64, 32, GL_NEAREST);
        // The label's texels are the canvas's text on our side: a texture of
        // its size stands for it (a blended quad costs the same whatever it shows).
        label_ = texture(kLabelW, kLabelH, GL_NEAREST, true);
        // Also catches a program that did not link, because glGetUniformLocation raises
        // GL_INVALID_OPERATION for one.
        ready_ = glGetError() == GL_NO_ERROR;
        socket_ = std::make_unique<Socket>(peerPort);
    }
    ~Floor() {
        // Deleting GL objects needs their context current. Names still zero after an early
        // constructor return are ignored by GL.
        if (surface_ && surface_->makeCurrent()) {
            const GLuint textures[] = {sprites_[0], sprites_[1], pages_[1], pages_[2], label_};
            glDeleteTextures(5, textures);
            const GLuint buffers[] = {corners_, vertices_, indices_};
            glDeleteBuffers(3, buffers);
            glDeleteProgram(quadProgram_);
            glDeleteProgram(skeletalProgram_);
            glDeleteRenderbuffers(1, &depth_);
            glDeleteFramebuffers(1, &framebuffer_);
        }
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // The checks run left to right, so the socket is only touched once it exists. A non-empty
    // recording is required because frame() takes a remainder by its size.
    bool ok() const { return ready_ && socket_ && socket_->open() && !recorded_->empty(); }
    bool makeCurrent() { return surface_->makeCurrent(); }
    uint64_t echoes() const { return socket_->echoes(); }
    bool glOk() {
        makeCurrent();
        // Reading the error also clears it, so a second call reports only what happened since.
        return glGetError() == GL_NO_ERROR;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

private:
    // scene.js's frame, call for call, at 60 frames a second.
    void frame() {
        // Time comes from the frame number, not a clock, so every run draws the same animation:
        // frame 90 is t = 1.5. With three recordings, frame 4 replays index 1.
        const double t = double(frameCount_) / 60.0;
        const SkeletalFrame& skeletal = (*recorded_)[size_t(frameCount_) % recorded_->size()];
        ++frameCount_;
        glClearColor(float(0.12 + 0.08 * std::sin(t * 0.7)), 0.14f, float(0.22 + 0.08 * std::sin(t * 0.5 + 1)), 1);
        glClear(GL_COLOR_BUFFER_BIT);

        glUseProgram(quadProgram_);
        glBindBuffer(GL_ARRAY_BUFFER, corners_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(quadUniforms_[5], 0);
        glUniform2f(quadUniforms_[0], float(width_), float(height_));
        glEnable(GL_BLEND);
        // Colour is blended by source alpha, but alpha itself uses GL_ONE, so coverage accumulates
        // as a + d(1 - a).
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        // Ten rows of twenty. At 960 by 640 a cell is 48 by 64, so sprite 27 (column 7, row 1) is
        // centred on (360, 96) before its sway of up to 12 pixels.
        const double rows = double(kSprites) / kColumns, cellW = double(width_) / kColumns, cellH = height_ / rows;
        for (int i = 0; i < kSprites; ++i) {
            const double x = (i % kColumns + 0.5) * cellW + 12 * std::sin(t * 1.7 + i);
            const double y = (std::floor(double(i) / kColumns) + 0.5) * cellH + 12 * std::cos(t * 1.3 + i * 0.7);
            const double size = 40 + 8 * std::sin(t * 2 + i);
            const double hue = double(i) / kSprites;
            // Neighbouring sprites alternate textures, so each draw binds a different one. The
            // tint is three cosines a third of a turn apart, each within 0.2 to 1.0; sprite 0 gets
            // about (1.0, 0.4, 0.4).
            quad(sprites_[i & 1], x, y, size, size, t * (0.5 + (i % 7) * 0.1), 0.6 + 0.4 * std::cos(6.283 * hue),
                 0.6 + 0.4 * std::cos(6.283 * (hue - 0.333)), 0.6 + 0.4 * std::cos(6.283 * (hue - 0.667)), 0.9);
        }

        // The manager's upload.
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        // Storage is specified anew each frame, so recordings of different sizes fit without
        // separate bookkeeping.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(skeletal.vertices.size()), skeletal.vertices.data(),
                     GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(skeletal.indices.size()), skeletal.indices.data(),
                     GL_STATIC_DRAW);
        glUseProgram(skeletalProgram_);
        glUniform2f(skeletalUniforms_[0], float(width_), float(height_));
        glUniform1i(skeletalUniforms_[3], 0);
        // Origin as a fraction of the view, then scale. At 960 by 640 the first node sits at (192,
        // 64) and the second at (720, 160).
        static const double nodes[2][3] = {{0.2, 0.1, 2}, {0.75, 0.25, 3}};
        for (size_t n = 0; n < 2 && n < skeletal.records.size(); ++n)
            drawRecord(skeletal.records[n], nodes[n][0], nodes[n][1], nodes[n][2]);

        // drawRecord() leaves attribute 0 enabled but pointing at skeletal vertices, so it is
        // aimed at the corners again. Uniforms belong to the program and keep the values set
        // earlier in the frame.
        glUseProgram(quadProgram_);
        glBindBuffer(GL_ARRAY_BUFFER, corners_);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        // The source colour is now added unscaled, the blend used for premultiplied alpha.
        glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        quad(label_, width_ / 2.0, height_ - kLabelH, kLabelW, -kLabelH, 0, 1, 1, 1, 1);

        char message[32];
        // The counter has already advanced, so the first message says 1. The longest count gives
        // 20 characters, well inside the buffer.
        std::snprintf(message, sizeof message, "{\"frame\":%d}", frameCount_);
        socket_->send(message);

        // The present: the depth buffer discarded, then glFinish (headless).
        const GLenum depth = GL_DEPTH_ATTACHMENT;
        glInvalidateFramebuffer(GL_FRAMEBUFFER, 1, &depth);
        // Blocks until the GPU work is complete, so its time falls within the frame that caused
        // it.
        glFinish();
    }

    // Expects the quad program in use, corners_ on attribute 0 and texture unit 0 active; it sets
    // only what differs between quads.
    void quad(GLuint tex, double x, double y, double w, double h, double angle, double r, double g, double b,
              double a) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glUniform2f(quadUniforms_[1], float(x), float(y));
        glUniform2f(quadUniforms_[2], float(w), float(h));
        glUniform1f(quadUniforms_[3], float(angle));
        glUniform4f(quadUniforms_[4], float(r), float(g), float(b), float(a));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // A record {2, 6, 1, 770, 771, 12, 2, 1, 771, 6} draws 12 indices from index 6 (byte 12) with
    // page 1, then 6 indices from index 18 (byte 36) with page 2.
    void drawRecord(const std::vector<float>& record, double originX, double originY, double scale) {
        if (record.size() < 2 || record[0] == 0) return;
        glUniform2f(skeletalUniforms_[1], float(width_ * originX), float(height_ * originY));
        glUniform1f(skeletalUniforms_[2], float(scale));
        glBindBuffer(GL_ARRAY_BUFFER, vertices_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_);
        for (GLuint k = 0; k < 3; ++k) glEnableVertexAttribArray(k);
        // Layout of a vertex: two position floats at byte 0, two texture coordinates at 8, and
        // four colour bytes at 16, normalized so 255 reads as 1.0.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kVertexBytes, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kVertexBytes, reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexBytes, reinterpret_cast<const void*>(16));
        glEnable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
        size_t offset = size_t(record[1]);
        // The second condition requires all four values of a segment to be present, so a record
        // cut short stops early instead of being read past its end.
        for (size_t k = 0, segments = size_t(record[0]); k < segments && 2 + 4 * k + 3 < record.size(); ++k) {
            const size_t at = 2 + 4 * k;
            const int page = int(record[at]);
            glBindTexture(GL_TEXTURE_2D, page == 1 || page == 2 ? pages_[page] : 0);
            glBlendFuncSeparate(GLenum(record[at + 1]), GLenum(record[at + 2]), GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // The last argument is a byte offset into the bound index buffer, hence two bytes per
            // index.
            glDrawElements(GL_TRIANGLES, GLsizei(record[at + 3]), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(offset * 2));
            offset += size_t(record[at + 3]);
        }
        // The quads use attribute 0 alone, so the other two arrays must not stay enabled for them.
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    static GLuint program(const std::string& vertex, const std::string& fragment,
                          const std::vector<const char*>& attributes) {
        GLuint p = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, &vertex}, std::pair{GL_FRAGMENT_SHADER, &fragment}}) {
            GLuint shader = glCreateShader(type);
            const char* text = source->c_str();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(p, shader);
            // A shader deleted while attached is only marked; GL frees it along with the program.
            glDeleteShader(shader);
        }
        // Bindings take effect at link time, so they must precede glLinkProgram. An attribute's
        // place in the list is its location.
        for (size_t i = 0; i < attributes.size(); ++i) glBindAttribLocation(p, GLuint(i), attributes[i]);
        glLinkProgram(p);
        return p;
    }

    // scene.js's texels: opaque stripes, or with `glow` a disc fading out.
    static GLuint texture(int width, int height, GLint filter, bool glow = false) {
        std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // Texel centres are mapped to -1..1 on both axes. The distance is capped at 1 so
                // that corners get alpha 0 rather than a negative value; a distance of 0.5 gives
                // 128.
                const double dx = (x + 0.5) / width * 2 - 1, dy = (y + 0.5) / height * 2 - 1;
                const double d = std::min(1.0, std::sqrt(dx * dx + dy * dy));
                // Red alternates in 4 by 4 texel squares: (4, 0) gives 250 and (4, 4) gives 40.
                // Green climbs by 5 per column from 70 and starts over every 26 columns.
                p[0] = glow ? 255 : ((x >> 2) + (y >> 2)) % 2 ? 250 : 40;
                p[1] = glow ? 255 : uint8_t(70 + (x * 5) % 130);
                p[2] = glow ? 255 : 160;
                p[3] = glow ? uint8_t(std::lround(255 * (1 - d))) : 255;
            }
        }
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // Only level 0 is supplied, so the minifying filter must be one without mipmaps; GL's
        // default would leave the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return tex;
    }

    int width_, height_;
    const std::vector<SkeletalFrame>* recorded_;
    std::unique_ptr<platform::Surface> surface_;
    // Declared after the surface and so destroyed before it, which joins the service thread first.
    std::unique_ptr<Socket> socket_;
    GLuint framebuffer_ = 0, depth_ = 0, quadProgram_ = 0, skeletalProgram_ = 0;
    GLuint corners_ = 0, vertices_ = 0, indices_ = 0, label_ = 0;
    GLuint sprites_[2] = {0, 0}, pages_[3] = {0, 0, 0};
    std::vector<GLint> quadUniforms_, skeletalUniforms_;
    bool ready_ = false;
    // Drives the animation time, the choice of recording and the number in the message.
    int frameCount_ = 0;
};

} // namespace scenefloor
