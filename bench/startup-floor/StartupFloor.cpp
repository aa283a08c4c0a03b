// startup-floor: the least a program does to show the runtime's first frame
// headless, and nothing else of the runtime: the EGL display it opens
// (platform/gl/SoftwareEglDisplay.h, header-only) and a GLES 2 context, a
// 750x1334 colour and depth-stencil framebuffer, a JavaScriptCore context
// that evaluates an empty tick, and a glFinish (the empty bundle's frame
// draws nothing either). It prints the runtime's start-up marks line (main,
// gl, jsc, script, frame) so startup_first_frame_floor reads it as it reads
// the runtime's: the runtime's start minus this one is what the runtime adds.

#include "bench/FloorContext.h"

#include <GLES3/gl3.h>
#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

struct Stamp {
    long long monotonic;
    long long cpu;
};

long long nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

Stamp now() { return {nanoseconds(CLOCK_MONOTONIC), nanoseconds(CLOCK_PROCESS_CPUTIME_ID)}; }

} // namespace

int main() {
    const Stamp atMain = now();
    if (!bench::makeFloorContext("startup-floor")) return 1;
    GLuint framebuffer = 0, buffers[2] = {};
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 750, 1334);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 750, 1334);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    glViewport(0, 0, 750, 1334);
    const Stamp atGl = now();

    JSGlobalContextRef js = JSGlobalContextCreate(nullptr);
    const Stamp atJsc = now();
    JSStringRef script = JSStringCreateWithUTF8CString("function gameTick() {}\n");
    JSEvaluateScript(js, script, nullptr, nullptr, 1, nullptr);
    JSStringRelease(script);
    const Stamp atScript = now();

    glFinish();
    const Stamp atFrame = now();
    const bool drawn = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    printf("game-runtime: start-up marks: main %lld %lld gl %lld %lld jsc %lld %lld script %lld %lld frame %lld %lld\n",
           atMain.monotonic, atMain.cpu, atGl.monotonic, atGl.cpu, atJsc.monotonic, atJsc.cpu, atScript.monotonic,
           atScript.cpu, atFrame.monotonic, atFrame.cpu);
    fflush(stdout);
    // Teardown is not part of a start.
    _exit(drawn ? 0 : 1);
}
