// texture-switch-floor: the texture-switch bundle's draws (bench/texture-switch)
// made from C on the runtime's EGL display and a 750x1334 framebuffer, as
// game-runtime draws headless: a 0.03-wide quad drawn with one 64x64 texture
// bound, then with the other of two bound before each draw, in turns, each
// turn ended by a one-pixel read. It prints the bundle's line, so
// texture_switch_runtime reads both the same way.
//
// The draws run on the main thread, whose heap glibc keeps up to its trim
// threshold; with the default threshold (128 KiB) the heap's top would be
// given back and faulted in again around every scene llvmpipe ends. The
// threshold is game-runtime's, so this is what Mesa costs a program that
// does nothing else.

#include "bench/FloorContext.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr int kDraws = 8000; // the bundle's DRAWS and TURNS
constexpr int kTurns = 7;
constexpr int kTexture = 64;

GLuint shader(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    if (!bench::makeFloorContext("texture-switch-floor")) return 1;
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 750, 1334);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, 750, 1334);

    GLuint program = glCreateProgram();
    glAttachShader(program, shader(GL_VERTEX_SHADER, "attribute vec2 a; varying vec2 v; void main() { v = a * 0.5 + "
                                                     "0.5; gl_Position = vec4(a, 0.0, 1.0); }"));
    glAttachShader(program, shader(GL_FRAGMENT_SHADER, "precision mediump float; varying vec2 v; uniform sampler2D s; "
                                                       "void main() { gl_FragColor = texture2D(s, v); }"));
    glBindAttribLocation(program, 0, "a");
    glLinkProgram(program);
    glUseProgram(program);
    const float quad[] = {-1, -1, -0.97f, -1, -1, -0.97f, -0.97f, -0.97f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    std::vector<unsigned char> pixels(kTexture * kTexture * 4);
    for (int i = 0; i < 2; ++i) {
        std::fill(pixels.begin(), pixels.end(), i ? 200 : 50);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexture, kTexture, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }

    auto timed = [&](bool switching) {
        unsigned char pixel[4];
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kDraws; ++i) {
            if (switching || i == 0) glBindTexture(GL_TEXTURE_2D, textures[switching ? (i & 1) : 0]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kDraws;
    };
    timed(false); // the first compiles, as the bundle's first frames
    timed(true);
    std::vector<double> one, switching;
    for (int turn = 0; turn < kTurns; ++turn) {
        one.push_back(timed(false));
        switching.push_back(timed(true));
    }
    if (glGetError() != GL_NO_ERROR) {
        fprintf(stderr, "texture-switch-floor: a GL error\n");
        return 1;
    }
    const double a = median(one), b = median(switching);
    printf("texture-switch: one texture %.2f us a draw, switching %.2f us a draw, ratio %.3f\n", a, b, a / b);
    return 0;
}
