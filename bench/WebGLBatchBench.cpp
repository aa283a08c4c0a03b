// The 8-call sprite mix (useProgram, bindBuffer, two vertexAttribPointer,
// bindTexture, blendFunc, uniform4f, drawElements) made by a script, batched
// through `__gl._flushCommands` ("ours", encoding included) against the same
// calls made one by one ("baseline"). "ns_per_command" is the time per GL
// command.
//
// gl_batch_mix: a null GL, so that only the script-to-GL cost is measured.
// No context is current during the timed loop, so every GL entry point lands
// in the GL dispatch library's no-op table; the few calls the draw checks ask
// GL about are answered by the shadow below, which the setup on real Mesa
// filled (both ways run the same checks).
// gl_batch_mix_mesa: the same on a real Mesa context, each loop ended by a
// one-pixel readPixels, so a side's time includes the wait for Mesa's
// rasterizer threads; both sides are timed in the same turns (PairTurns.h),
// on an undisturbed CPU.
// gl_batch_mix_reading_ids (reported only): the batched mix with each object's
// _id read as its record is written, which the JIT cannot cache.
// gl_batch_vs_chromium: the sprite mix of tests/webgl/scenes/lib/bench-loops.js
// batched on real Mesa ("ours", on an undisturbed CPU) against headless
// Chromium making the same WebGL calls one by one ("baseline", several
// launches measured in the same run, ChromiumBenchPage.h); both time whole
// loops ended by a one-pixel readPixels, in ns per call, a repetition being
// the mean of a group of loops (of one launch on Chromium's side), and
// report the median over repetitions so that one preempted loop or one
// launch does not decide. Without chromium the baseline is skipped with an
// error.
// gl_batch_floor and gl_sprite_mix_floor: the same script loops (batched and
// immediate) against the same calls made from C, both sides in the same turns
// on an undisturbed CPU.
// Our GL side runs with the runtime's driver heap policy (webglKeepDriverHeap):
// without it Mesa's per-frame scene memory is faulted in anew every loop.

#include "engine/bindings/core/jsb_global.h"
#include "engine/bindings/webgl/jsb_opengl_manual.h"
#include "engine/script-engine/Object.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/webgl/DriverHeap.h"
#include "engine/webgl/GLStateCache.h"
#include "engine/webgl/WebGLObjects.h"
#include "platform/gl/Surface.h"
#include "tests/support/RealSymbol.h"

#include "ChromiumBenchPage.h"
#include "PairTurns.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMixesPerRun = 100;
constexpr int kCommandsPerMix = 8;

// ---- The null GL's answers -------------------------------------------------------

bool g_nullGL = false;

struct GLShadow {
    GLuint program = 0;
    std::map<GLenum, GLuint> bound;
    std::map<GLuint, GLint> sizes;
} g_shadow;

using testsupport::real;

} // namespace

// Calls of the WebGL layer land here first: with a context they reach Mesa
// (and keep the shadow), under the null GL they only touch the shadow.
extern "C" {
void glUseProgram(GLuint program) {
    static auto fn = real<void (*)(GLuint)>("glUseProgram");
    g_shadow.program = program;
    if (!g_nullGL) fn(program);
}

void glBindBuffer(GLenum target, GLuint buffer) {
    static auto fn = real<void (*)(GLenum, GLuint)>("glBindBuffer");
    g_shadow.bound[target] = buffer;
    if (!g_nullGL) fn(target, buffer);
}

void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    static auto fn = real<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    g_shadow.sizes[g_shadow.bound[target]] = GLint(size);
    if (!g_nullGL) fn(target, size, data, usage);
}

void glGetIntegerv(GLenum pname, GLint* data) {
    static auto fn = real<void (*)(GLenum, GLint*)>("glGetIntegerv");
    if (!g_nullGL) return fn(pname, data);
    if (pname == GL_CURRENT_PROGRAM) *data = GLint(g_shadow.program);
    else if (pname == GL_ARRAY_BUFFER_BINDING) *data = GLint(g_shadow.bound[GL_ARRAY_BUFFER]);
    else if (pname == GL_ELEMENT_ARRAY_BUFFER_BINDING) *data = GLint(g_shadow.bound[GL_ELEMENT_ARRAY_BUFFER]);
}

void glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params) {
    static auto fn = real<void (*)(GLenum, GLenum, GLint*)>("glGetBufferParameteriv");
    if (!g_nullGL) return fn(target, pname, params);
    if (pname == GL_BUFFER_SIZE) *params = g_shadow.sizes[g_shadow.bound[target]];
}

GLboolean glIsBuffer(GLuint buffer) {
    static auto fn = real<GLboolean (*)(GLuint)>("glIsBuffer");
    if (!g_nullGL) return fn(buffer);
    return g_shadow.sizes.count(buffer) ? GL_TRUE : GL_FALSE;
}
}

namespace {

constexpr const char* kScene = R"JS(
var GLB = { ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893, FLOAT: 0x1406, TEXTURE_2D: 0x0DE1,
            UNSIGNED_SHORT: 0x1403, TRIANGLES: 4, ONE: 1, ONE_MINUS_SRC_ALPHA: 0x0303, RGBA: 0x1908,
            UNSIGNED_BYTE: 0x1401, STATIC_DRAW: 0x88E4 };
var bench = (function () {
  var p = gl.createProgram();
  [[0x8B31, 'attribute vec2 pos; attribute vec2 uv; varying vec2 v; void main() { v = uv; gl_Position = vec4(pos, 0.0, 1.0); }'],
   [0x8B30, 'precision mediump float; uniform vec4 tint; uniform sampler2D tex; varying vec2 v; void main() { gl_FragColor = tint * texture2D(tex, v); }']
  ].forEach(function (s) { var sh = gl.createShader(s[0]); gl.shaderSource(sh, s[1]); gl.compileShader(sh); gl.attachShader(p, sh); });
  gl.bindAttribLocation(p, 0, 'pos'); gl.bindAttribLocation(p, 1, 'uv'); gl.linkProgram(p);
  var vb = gl.createBuffer(); gl.bindBuffer(GLB.ARRAY_BUFFER, vb);
  gl.bufferData(GLB.ARRAY_BUFFER, new Float32Array([-0.1, -0.1, 0, 0, 0.1, -0.1, 1, 0, 0.1, 0.1, 1, 1, -0.1, 0.1, 0, 1]), GLB.STATIC_DRAW);
  var eb = gl.createBuffer(); gl.bindBuffer(GLB.ELEMENT_ARRAY_BUFFER, eb);
  gl.bufferData(GLB.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 0, 2, 3]), GLB.STATIC_DRAW);
  var t = gl.createTexture(); gl.bindTexture(GLB.TEXTURE_2D, t);
  gl.texImage2D(GLB.TEXTURE_2D, 0, GLB.RGBA, 1, 1, 0, GLB.RGBA, GLB.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]), 0);
  gl.texParameteri(GLB.TEXTURE_2D, 0x2801, 0x2600);
  gl.enableVertexAttribArray(0); gl.enableVertexAttribArray(1); gl.enable(0x0BE2);
  gl.useProgram(p);
  var tint = gl.getUniformLocation(p, 'tint');
  var commands = new Float32Array(36 * 128);
  var pixel = new Uint8Array(4);
  return {
    immediate: function (n) {
      for (var i = 0; i < n; ++i) {
        gl.useProgram(p);
        gl.bindBuffer(GLB.ARRAY_BUFFER, vb);
        gl.vertexAttribPointer(0, 2, GLB.FLOAT, false, 16, 0);
        gl.vertexAttribPointer(1, 2, GLB.FLOAT, false, 16, 8);
        gl.bindTexture(GLB.TEXTURE_2D, t);
        gl.blendFunc(GLB.ONE, GLB.ONE_MINUS_SRC_ALPHA);
        gl.uniform4f(tint, 1, 1, 1, 1);
        gl.drawElements(GLB.TRIANGLES, 6, GLB.UNSIGNED_SHORT, 0);
      }
    },
    batched: function (n) {
      // An encoder keeps the ids of the objects it draws with: _id lives on
      // objects that carry native data, whose property reads the script JIT
      // cannot cache, and would cost more than the records (see below).
      var c = commands, k = 0, pid = p._id, vid = vb._id, tid = t._id;
      for (var i = 0; i < n; ++i) {
        c[k++] = 86; c[k++] = pid;
        c[k++] = 3; c[k++] = GLB.ARRAY_BUFFER; c[k++] = vid;
        c[k++] = 96; c[k++] = 0; c[k++] = 2; c[k++] = GLB.FLOAT; c[k++] = 0; c[k++] = 16; c[k++] = 0;
        c[k++] = 96; c[k++] = 1; c[k++] = 2; c[k++] = GLB.FLOAT; c[k++] = 0; c[k++] = 16; c[k++] = 8;
        c[k++] = 6; c[k++] = GLB.TEXTURE_2D; c[k++] = tid;
        c[k++] = 10; c[k++] = GLB.ONE; c[k++] = GLB.ONE_MINUS_SRC_ALPHA;
        c[k++] = 79; c[k++] = tint; c[k++] = 1; c[k++] = 1; c[k++] = 1; c[k++] = 1;
        c[k++] = 39; c[k++] = GLB.TRIANGLES; c[k++] = 6; c[k++] = GLB.UNSIGNED_SHORT; c[k++] = 0;
      }
      gl._flushCommands(k, c, 0);
    },
    // The same records with each object's _id read as the record is written.
    batchedReadingIds: function (n) {
      var c = commands, k = 0;
      for (var i = 0; i < n; ++i) {
        c[k++] = 86; c[k++] = p._id;
        c[k++] = 3; c[k++] = GLB.ARRAY_BUFFER; c[k++] = vb._id;
        c[k++] = 96; c[k++] = 0; c[k++] = 2; c[k++] = GLB.FLOAT; c[k++] = 0; c[k++] = 16; c[k++] = 0;
        c[k++] = 96; c[k++] = 1; c[k++] = 2; c[k++] = GLB.FLOAT; c[k++] = 0; c[k++] = 16; c[k++] = 8;
        c[k++] = 6; c[k++] = GLB.TEXTURE_2D; c[k++] = t._id;
        c[k++] = 10; c[k++] = GLB.ONE; c[k++] = GLB.ONE_MINUS_SRC_ALPHA;
        c[k++] = 79; c[k++] = tint; c[k++] = 1; c[k++] = 1; c[k++] = 1; c[k++] = 1;
        c[k++] = 39; c[k++] = GLB.TRIANGLES; c[k++] = 6; c[k++] = GLB.UNSIGNED_SHORT; c[k++] = 0;
      }
      gl._flushCommands(k, c, 0);
    },
    readPixel: function () { gl.readPixels(0, 0, 1, 1, GLB.RGBA, GLB.UNSIGNED_BYTE, pixel); },
    // Puts back what the loops rely on after a state cache reset or another scene.
    prepare: function () {
      gl.bindFramebuffer(0x8D40, null); gl.useProgram(p); gl.bindBuffer(GLB.ELEMENT_ARRAY_BUFFER, eb);
      gl.activeTexture(0x84C0); gl.enableVertexAttribArray(0); gl.enableVertexAttribArray(1); gl.enable(0x0BE2);
    }
  };
})();
true;
)JS";

struct GLBench {
    std::unique_ptr<platform::Surface> surface;
    // Held for the whole run.
    se::Value immediate;
    se::Value batched;
    se::Value batchedReadingIds;
    se::Value readPixel;
    se::Value prepare;
    // The bench-loops.js sprite mix, set up when first needed.
    se::Value vsChromiumRun;
    se::Value vsChromiumImmediate;
    se::Value vsChromiumPrepare;
    se::Value textureSwitch;
    // The same scene's GL names, for the C loop of the floor pairs.
    GLuint floorProgram = 0;
    GLuint floorQuad = 0;
    GLuint floorTextures[2] = {0, 0};
    GLint floorTint = -1;
};

// One surface and one `__gl` for the whole run, on the engine the other
// benchmarks share.
GLBench* glBench() {
    static GLBench* bench = nullptr;
    if (bench) return bench;
    auto made = std::make_unique<GLBench>();
    if (!webglKeepDriverHeap()) return nullptr;
    platform::SurfaceOptions options;
    options.width = 32;
    options.height = 32;
    made->surface = platform::Surface::create(options);
    if (!made->surface || !made->surface->makeCurrent()) return nullptr;
    glStateCacheReset();
    engine::webglSetViewFramebuffer(made->surface->defaultFramebuffer());
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) engine->init();
    se::Object* global = engine->getGlobalObject();
    if (!jsb_register_global_variables(global) || !JSB_register_opengl(global)) return nullptr;
    engine->evalString("var gl = __gl; true");
    if (!engine->evalString(kScene)) return nullptr;
    se::Value benchValue;
    global->getProperty("bench", &benchValue);
    if (!benchValue.isObject()) return nullptr;
    se::Object* functions = benchValue.asObject();
    if (!functions->getProperty("immediate", &made->immediate) || !functions->getProperty("batched", &made->batched) ||
        !functions->getProperty("batchedReadingIds", &made->batchedReadingIds) ||
        !functions->getProperty("readPixel", &made->readPixel) || !functions->getProperty("prepare", &made->prepare))
        return nullptr;
    bench = made.release();
    return bench;
}

enum class Loop { Immediate, Batched, BatchedReadingIds };

// The mix under the null GL.
void runMix(benchmark::State& state, Loop kind) {
    GLBench* bench = glBench();
    if (!bench) {
        state.SkipWithError("no GL surface or script engine");
        return;
    }
    // Other benchmarks may have made their own context current meanwhile.
    if (!bench->surface->makeCurrent()) {
        state.SkipWithError("no GL surface");
        return;
    }
    glStateCacheReset();
    bench->prepare.asObject()->call({}, nullptr);
    se::Object* loop = (kind == Loop::Batched             ? bench->batched
                        : kind == Loop::BatchedReadingIds ? bench->batchedReadingIds
                                                          : bench->immediate)
                           .asObject();
    se::ValueArray args{se::Value(int32_t(kMixesPerRun))};
    // Warm-up with GL live: the shadow learns the scene.
    if (!loop->call(args, nullptr)) {
        state.SkipWithError("the script loop failed");
        return;
    }
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    g_nullGL = true;
    for (auto _ : state) loop->call(args, nullptr);
    g_nullGL = false;
    bench->surface->makeCurrent();
    if (webglTakeEmulatedError() != 0) state.SkipWithError("a command of the mix was refused");
    state.SetItemsProcessed(int64_t(state.iterations()) * kMixesPerRun * kCommandsPerMix);
    state.counters["ns_per_command"] =
        benchmark::Counter(double(state.iterations()) * kMixesPerRun * kCommandsPerMix / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void gl_batch_mix_ours(benchmark::State& state) { runMix(state, Loop::Batched); }
void gl_batch_mix_baseline(benchmark::State& state) { runMix(state, Loop::Immediate); }
void gl_batch_mix_reading_ids(benchmark::State& state) { runMix(state, Loop::BatchedReadingIds); }

// Both loops on Mesa in the same turns. The readPixels at each loop's end
// waits for the rasterizer threads, whose wake-ups follow the rest of the
// machine: timed one benchmark after the other, the two sides met different
// moments of it (both moved between two quiet runs, by 12 and 23 %, while
// their CPU time held within 5 %).
void runMixMesa(benchmark::State& state, pairturns::Side side) {
    const std::string pair = "gl_batch_mix_mesa";
    if (pairturns::replayKept(state, pair, side)) return;
    GLBench* bench = glBench();
    if (!bench || !bench->surface->makeCurrent()) {
        state.SkipWithError("no GL surface or script engine");
        return;
    }
    glStateCacheReset();
    bench->prepare.asObject()->call({}, nullptr);
    se::Object* batched = bench->batched.asObject();
    se::Object* immediate = bench->immediate.asObject();
    se::Object* readPixel = bench->readPixel.asObject();
    se::ValueArray args{se::Value(int32_t(kMixesPerRun))};
    if (!batched->call(args, nullptr) || !immediate->call(args, nullptr)) {
        state.SkipWithError("the script loop failed");
        return;
    }
    pairturns::runPair(
        state, pair, side,
        [&] {
            batched->call(args, nullptr);
            readPixel->call({}, nullptr);
        },
        [&] {
            immediate->call(args, nullptr);
            readPixel->call({}, nullptr);
        },
        pairturns::Core::Quiet);
    if (webglTakeEmulatedError() != 0) state.SkipWithError("a command of the mix was refused");
    state.counters["commands_per_loop"] = kMixesPerRun * kCommandsPerMix;
}

void gl_batch_mix_mesa_ours(benchmark::State& state) { runMixMesa(state, pairturns::Side::Ours); }
void gl_batch_mix_mesa_baseline(benchmark::State& state) { runMixMesa(state, pairturns::Side::Baseline); }

// ---- Against Chromium ---------------------------------------------------------

constexpr int kVsChromiumCalls = chromiumbench::kSpriteCalls;
// Timed loops of ours: repetitions of a few loops each; the median repetition counts.
constexpr int kVsChromiumLoopsPerRepetition = chromiumbench::kLoopsPerGroup;
constexpr int kVsChromiumRepetitions = 7;

using chromiumbench::loopScripts;

// Our side of the pair: the loops' scene in this file's context.
bool setUpVsChromium(GLBench* bench) {
    if (bench->vsChromiumRun.isObject()) return true;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (const std::string& script : loopScripts())
        if (!engine->evalString(script.c_str(), -1, nullptr, "bench-loops.js")) return false;
    const std::string calls = std::to_string(kVsChromiumCalls);
    const std::string setup =
        "var __batchVsChromium = (function () {"
        "  var b = benchSetup(gl);"
        "  return {"
        "    run: function () { BATCHED_LOOPS.sprite_mix(gl, b, " + calls + "); },"
        "    immediate: function () { BENCH_LOOPS.sprite_mix(gl, b, " + calls + "); },"
        "    textureSwitch: function (n) {"
        "      var t = b.textures;"
        "      gl.useProgram(b.program); gl.bindBuffer(GL.ARRAY_BUFFER, b.quad);"
        "      gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0); gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);"
        "      gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA); gl.uniform4f(b.tint, 1, 1, 1, 0.5);"
        "      for (var i = 0; i < n; ++i) {"
        "        gl.bindTexture(GL.TEXTURE_2D, t[i & 1]); gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);"
        "      }"
        "      benchSync(gl, b);"
        "    },"
        "    prepare: function () {"
        "      gl.bindFramebuffer(GL.FRAMEBUFFER, b.target.framebuffer); gl.useProgram(b.program);"
        "      gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, b.indices); gl.activeTexture(GL.TEXTURE0);"
        "      gl.enableVertexAttribArray(0); gl.enableVertexAttribArray(1); gl.enable(GL.BLEND);"
        "    },"
        "    ids: [b.program._id, b.quad._id, b.textures[0]._id, b.textures[1]._id, b.tint]"
        "  };"
        "})(); gl.getError()";
    se::Value error;
    if (!engine->evalString(setup.c_str(), -1, &error) || !error.isNumber() || error.asInt32() != 0) return false;
    se::Value functions;
    engine->getGlobalObject()->getProperty("__batchVsChromium", &functions);
    if (!functions.isObject()) return false;
    se::Value ids;
    if (!functions.asObject()->getProperty("ids", &ids) || !ids.isObject()) return false;
    int32_t names[5];
    for (uint32_t i = 0; i < 5; ++i) {
        se::Value v;
        if (!ids.asObject()->getArrayElement(i, &v) || !v.isNumber()) return false;
        names[i] = v.asInt32();
    }
    bench->floorProgram = GLuint(names[0]);
    bench->floorQuad = GLuint(names[1]);
    bench->floorTextures[0] = GLuint(names[2]);
    bench->floorTextures[1] = GLuint(names[3]);
    bench->floorTint = names[4];
    return functions.asObject()->getProperty("run", &bench->vsChromiumRun) &&
           functions.asObject()->getProperty("textureSwitch", &bench->textureSwitch) &&
           functions.asObject()->getProperty("immediate", &bench->vsChromiumImmediate) &&
           functions.asObject()->getProperty("prepare", &bench->vsChromiumPrepare) &&
           bench->vsChromiumRun.isObject() && bench->vsChromiumImmediate.isObject() &&
           bench->vsChromiumPrepare.isObject();
}

// The bench loops' scene made current and prepared; null (with the
// benchmark skipped) on failure.
GLBench* vsChromiumScene(benchmark::State& state) {
    GLBench* bench = glBench();
    if (!bench || !bench->surface->makeCurrent()) {
        state.SkipWithError("no GL surface or script engine");
        return nullptr;
    }
    glStateCacheReset();
    if (!setUpVsChromium(bench)) {
        state.SkipWithError("the bench loops' scene failed");
        return nullptr;
    }
    bench->vsChromiumPrepare.asObject()->call({}, nullptr);
    return bench;
}

// Times whole batched sprite mixes of the bench loops' scene from script, in
// ns per call, on an undisturbed CPU as the other gl pairs' ours: a loop whose
// probes before and after found the CPU disturbed is run again.
void gl_batch_vs_chromium_ours(benchmark::State& state) {
    GLBench* bench = vsChromiumScene(state);
    if (!bench) return;
    se::Object* run = bench->vsChromiumRun.asObject();
    run->call({}, nullptr); // untimed, as on the other side of the pair
    pairturns::QuietCore quietCore;
    for (auto _ : state) {
        for (;;) {
            const bool quietBefore = quietCore.quiet();
            auto start = std::chrono::steady_clock::now();
            run->call({}, nullptr);
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (quietCore.counts(quietBefore, quietCore.quiet(), elapsed.count())) {
                state.SetIterationTime(elapsed.count() / kVsChromiumCalls);
                break;
            }
        }
    }
    if (webglTakeEmulatedError() != 0) state.SkipWithError("a command of the mix was refused");
    state.counters["calls_per_run"] = kVsChromiumCalls;
    state.counters["redone"] = quietCore.redoneShare();
}

// ---- Against the C floor ------------------------------------------------------

// The bench loops' sprite mix made from C on the same scene and surface: the
// same 8 calls per sprite, the same one-pixel readPixels at the end.
void cSpriteMix(const GLBench& bench, int calls) {
    for (int i = 0, n = calls >> 3; i < n; ++i) {
        glUseProgram(bench.floorProgram);
        glBindBuffer(GL_ARRAY_BUFFER, bench.floorQuad);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glBindTexture(GL_TEXTURE_2D, bench.floorTextures[i & 1]);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUniform4f(bench.floorTint, 1, 1, 1, 0.5f);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

// The script mix (batched or immediate) and the C mix in the same turns, on
// an undisturbed CPU: timed one benchmark after the other, both sides of
// gl_batch_floor moved by 20-30 % between quiet runs (each loop ends waiting
// for llvmpipe's rasterizer threads at the readPixels, and they met
// different moments of the machine), in turns they meet the same ones.
void runFloor(benchmark::State& state, const std::string& pair, pairturns::Side side, bool batched) {
    if (pairturns::replayKept(state, pair, side)) return;
    GLBench* bench = vsChromiumScene(state);
    if (!bench) return;
    se::Object* run = (batched ? bench->vsChromiumRun : bench->vsChromiumImmediate).asObject();
    se::Object* prepare = bench->vsChromiumPrepare.asObject();
    pairturns::runPair(
        state, pair, side,
        [&] {
            // The state cache must not trust what the C loop bound (a few
            // calls against a loop of 8,000).
            glStateCacheReset();
            prepare->call({}, nullptr);
            run->call({}, nullptr);
        },
        [&] { cSpriteMix(*bench, kVsChromiumCalls); }, pairturns::Core::Quiet, kVsChromiumCalls);
    glStateCacheReset();
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("the C mix left a GL error");
    if (webglTakeEmulatedError() != 0) state.SkipWithError("a command of the mix was refused");
    state.counters["calls_per_run"] = kVsChromiumCalls;
}

// gl_texture_switch: many small draws, each with the other of two textures
// bound (the switch a texture-switching page times), the script's immediate
// calls against the same calls from C, in turns on an undisturbed CPU, per
// draw. The draws are the sprite mix's quads with its state set once a loop.
constexpr int kSwitchDraws = 2000;

void cTextureSwitch(const GLBench& bench, int draws) {
    glUseProgram(bench.floorProgram);
    glBindBuffer(GL_ARRAY_BUFFER, bench.floorQuad);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUniform4f(bench.floorTint, 1, 1, 1, 0.5f);
    for (int i = 0; i < draws; ++i) {
        glBindTexture(GL_TEXTURE_2D, bench.floorTextures[i & 1]);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
}

void runTextureSwitch(benchmark::State& state, pairturns::Side side) {
    constexpr const char* kPair = "gl_texture_switch";
    if (pairturns::replayKept(state, kPair, side)) return;
    GLBench* bench = vsChromiumScene(state);
    if (!bench) return;
    se::Object* run = bench->textureSwitch.asObject();
    se::Object* prepare = bench->vsChromiumPrepare.asObject();
    const se::ValueArray draws{se::Value(kSwitchDraws)};
    pairturns::runPair(
        state, kPair, side,
        [&] {
            glStateCacheReset();
            prepare->call({}, nullptr);
            run->call(draws, nullptr);
        },
        [&] { cTextureSwitch(*bench, kSwitchDraws); }, pairturns::Core::Quiet, kSwitchDraws);
    glStateCacheReset();
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("the C draws left a GL error");
    if (webglTakeEmulatedError() != 0) state.SkipWithError("a draw was refused");
}
void gl_texture_switch_ours(benchmark::State& state) { runTextureSwitch(state, pairturns::Side::Ours); }
void gl_texture_switch_baseline(benchmark::State& state) { runTextureSwitch(state, pairturns::Side::Baseline); }

void gl_sprite_mix_floor_ours(benchmark::State& state) {
    runFloor(state, "gl_sprite_mix_floor", pairturns::Side::Ours, false);
}
void gl_sprite_mix_floor_baseline(benchmark::State& state) {
    runFloor(state, "gl_sprite_mix_floor", pairturns::Side::Baseline, false);
}
void gl_batch_floor_ours(benchmark::State& state) { runFloor(state, "gl_batch_floor", pairturns::Side::Ours, true); }
void gl_batch_floor_baseline(benchmark::State& state) {
    runFloor(state, "gl_batch_floor", pairturns::Side::Baseline, true);
}

// A repetition is one launch of Chromium: the median of its groups' mean
// loop, as ours' repetition is the mean of a group of its loops.
void gl_batch_vs_chromium_baseline(benchmark::State& state) {
    const chromiumbench::Figures& figures = chromiumbench::figures();
    if (!figures.error.empty() || figures.launches.empty()) {
        state.SkipWithError(figures.error.empty() ? "no figure from Chromium" : figures.error.c_str());
        return;
    }
    static size_t next = 0;
    const chromiumbench::LaunchLoops& launch = figures.launches[next++ % figures.launches.size()];
    std::vector<double> means;
    for (const std::vector<double>& group : chromiumbench::groups(launch, "sprite_mix")) {
        double sum = 0;
        for (double ns : group) sum += ns;
        means.push_back(sum / double(group.size()));
    }
    for (auto _ : state) state.SetIterationTime(chromiumbench::median(means) * 1e-9);
    state.counters["calls_per_run"] = kVsChromiumCalls;
}

} // namespace

constexpr int kMixRepetitions = 5;

BENCHMARK(gl_batch_mix_ours)->Name("gl_batch_mix/ours")->Repetitions(kMixRepetitions);
BENCHMARK(gl_batch_mix_baseline)
    ->Name("gl_batch_mix/baseline")
    ->Repetitions(kMixRepetitions);
BENCHMARK(gl_batch_mix_reading_ids)->Name("gl_batch_mix_reading_ids");
// An iteration is 5 turns of both loops (about 4 ms).
constexpr int kMixMesaIterations = 40;
BENCHMARK(gl_batch_mix_mesa_ours)
    ->Name("gl_batch_mix_mesa/ours")
    ->Apply(pairturns::pairedSide<kMixMesaIterations>);
BENCHMARK(gl_batch_mix_mesa_baseline)
    ->Name("gl_batch_mix_mesa/baseline")
    ->Apply(pairturns::pairedSide<kMixMesaIterations>);
BENCHMARK(gl_batch_vs_chromium_ours)
    ->Name("gl_batch_vs_chromium/ours")
    ->UseManualTime()
    ->Iterations(kVsChromiumLoopsPerRepetition)
    ->Repetitions(kVsChromiumRepetitions)
    ->Unit(benchmark::kNanosecond);
// One repetition per launch of Chromium.
BENCHMARK(gl_batch_vs_chromium_baseline)
    ->Name("gl_batch_vs_chromium/baseline")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(chromiumbench::kLaunches)
    ->Unit(benchmark::kNanosecond);
// Against the C floor, in turns: an iteration is 5 turns of both loops
// (about 0.1 s for the batched mix).
constexpr int kFloorIterations = 3;
#define FLOOR_BENCH(fn, name)                                                                                  \
    BENCHMARK(fn)->Name(name)->Apply(pairturns::pairedSide<kFloorIterations>)->Unit(benchmark::kNanosecond)
FLOOR_BENCH(gl_sprite_mix_floor_ours, "gl_sprite_mix_floor/ours");
FLOOR_BENCH(gl_sprite_mix_floor_baseline, "gl_sprite_mix_floor/baseline");
FLOOR_BENCH(gl_batch_floor_ours, "gl_batch_floor/ours");
FLOOR_BENCH(gl_batch_floor_baseline, "gl_batch_floor/baseline");
FLOOR_BENCH(gl_texture_switch_ours, "gl_texture_switch/ours");
FLOOR_BENCH(gl_texture_switch_baseline, "gl_texture_switch/baseline");
