// One scene drawn by immediate calls and through `_flushCommands` with a
// script encoder of the record table: the pixels must be the same. The
// recorded batch, replayed by the script reference decoder
// (scenes/lib/batch-decoder.js) on our `__gl` and on Chromium's WebGL, must
// give those pixels too (the Chromium part is skipped without chromium).

#include "WebGLTestHarnessPrelude.h"
#include "tests/webgl/scenes/ChromiumOracle.h"
#include "tests/webgl/scenes/SceneSuite.h"

#include <string>
#include <vector>

namespace {

// enc: the same methods as gl for the batchable calls, each appending its
// record; objects go as their _id, booleans as 0/1, arrays as n then values.
constexpr const char* kEncoder = R"JS(
var IDS = { activeTexture: 0, bindBuffer: 3, bindFramebuffer: 4, bindTexture: 6, blendFunc: 10, clear: 14,
  clearColor: 15, colorMask: 18, disable: 36, drawArrays: 38, drawElements: 39, enable: 40,
  enableVertexAttribArray: 41, scissor: 55, texParameteri: 65, uniform1i: 69, uniform2fv: 72, uniform4f: 79,
  uniformMatrix4fv: 85, useProgram: 86, vertexAttrib4fv: 95, vertexAttribPointer: 96, viewport: 97 };
var enc = { out: [] };
Object.keys(IDS).forEach(function (name) {
  enc[name] = function () {
    var o = enc.out; o.push(IDS[name]);
    for (var i = 0; i < arguments.length; ++i) {
      var a = arguments[i];
      if (a === null || a === undefined) o.push(0);
      else if (typeof a === 'boolean') o.push(a ? 1 : 0);
      else if (typeof a === 'object' && '_id' in a) o.push(a._id);
      else if (typeof a === 'object') { o.push(a.length); for (var k = 0; k < a.length; ++k) o.push(a[k]); }
      else o.push(a);
    }
  };
});
enc.flush = function () { var f = new Float32Array(enc.out); enc.out = []; gl._flushCommands(f.length, f, 0); };

var target = makeTarget(16, 16);
var prog = makeProgram(
  'attribute vec2 pos; attribute vec2 uv; uniform mat4 mvp; varying vec2 v; void main() { v = uv; gl_Position = mvp * vec4(pos, 0.0, 1.0); }',
  'precision mediump float; uniform vec4 tint; uniform vec2 shift; uniform sampler2D tex; varying vec2 v;' +
  ' void main() { gl_FragColor = tint * texture2D(tex, v + shift); }', ['pos', 'uv']);
var vb = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, vb);
gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1]), GL.STATIC_DRAW);
var eb = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb);
gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 0, 2, 3]), GL.STATIC_DRAW);
var tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex);
var texels = new Uint8Array(4 * 4 * 4); for (var i = 0; i < texels.length; ++i) texels[i] = (i * 37) & 255;
gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, texels, 0);
var mvp = gl.getUniformLocation(prog, 'mvp'), tint = gl.getUniformLocation(prog, 'tint');
var shift = gl.getUniformLocation(prog, 'shift'), sampler = gl.getUniformLocation(prog, 'tex');
// What a batch may name, in creation order, for a replay to find its own objects.
var OBJECTS = [['T', target.texture], ['F', target.framebuffer], ['P', prog], ['B', vb], ['B', eb], ['T', tex]];
var LOCATIONS = [mvp, tint, shift, sampler];

function scene(g) {
  g.bindFramebuffer(GL.FRAMEBUFFER, target.framebuffer);
  g.viewport(0, 0, 16, 16);
  g.disable(0x0C11); g.colorMask(true, true, true, true);
  g.clearColor(0.1, 0.2, 0.3, 1); g.clear(GL.COLOR_BUFFER_BIT);
  g.useProgram(prog);
  g.bindBuffer(GL.ARRAY_BUFFER, vb); g.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, eb);
  g.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0); g.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);
  g.enableVertexAttribArray(0); g.enableVertexAttribArray(1);
  g.activeTexture(GL.TEXTURE0); g.bindTexture(GL.TEXTURE_2D, tex);
  g.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  g.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  g.uniform1i(sampler, 0); g.uniform2fv(shift, [0.125, 0]);
  g.uniformMatrix4fv(mvp, false, [0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, -0.25, 0, 0, 1]);
  g.uniform4f(tint, 1, 1, 1, 1);
  g.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);
  g.enable(0x0BE2); g.blendFunc(1, 0x0303);
  g.uniformMatrix4fv(mvp, false, [0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0.25, 0.25, 0, 1]);
  g.uniform4f(tint, 0.5, 0.25, 1, 0.5);
  g.enable(0x0C11); g.scissor(2, 2, 10, 12);
  g.drawArrays(GL.TRIANGLE_STRIP, 0, 3);
  g.disable(0x0C11); g.disable(0x0BE2);
}

function pixels() {
  var p = new Uint8Array(16 * 16 * 4);
  gl.readPixels(0, 0, 16, 16, GL.RGBA, GL.UNSIGNED_BYTE, p);
  return Array.prototype.join.call(p);
}
true;
)JS";

using WebGLBatchSceneTest = WebGLScriptTest;

TEST_F(WebGLBatchSceneTest, BatchedSceneGivesTheImmediatePixels) {
    ASSERT_TRUE(eval(kEncoder).isBoolean());
    eval("scene(gl)");
    ASSERT_EQ(scriptError(), 0);
    std::string immediate = text("pixels()");
    eval("gl.clearColor(0, 0, 0, 0); gl.clear(GL.COLOR_BUFFER_BIT); scene(enc); enc.flush()");
    ASSERT_EQ(scriptError(), 0);
    std::string batched = text("pixels()");
    EXPECT_EQ(batched, immediate);
    // The scene is not a flat colour: the texture, the blend and the scissor show.
    EXPECT_TRUE(truth("new Set(pixels().split(',')).size > 8"));
}

// Everything a replay elsewhere needs: the batch and what its ids stood for.
constexpr const char* kRecord = R"JS(
var recorded = (function () { scene(enc); var f = new Float32Array(enc.out); enc.out = []; return f; })();
function recordedJson() {
  return JSON.stringify({ commands: Array.from(recorded), ids: OBJECTS.map(function (o) { return o[1]._id; }),
                          locations: LOCATIONS });
}
function replayOn(g, rec) {
  function resolve(kind, id) {
    for (var i = 0; i < OBJECTS.length; ++i)
      if (rec.ids[i] === id && OBJECTS[i][0] === kind) return OBJECTS[i][1];
    return undefined;
  }
  function location(n) { var i = rec.locations.indexOf(n); return i < 0 ? null : LOCATIONS[i]; }
  g.bindFramebuffer(GL.FRAMEBUFFER, target.framebuffer);
  g.clearColor(0, 0, 0, 0); g.clear(GL.COLOR_BUFFER_BIT);
  var commands = new Float32Array(rec.commands);
  return replayBatch(g, commands, commands.length, resolve, location);
}
true;
)JS";

std::string decoderScript() { return ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/lib/batch-decoder.js"); }

TEST_F(WebGLBatchSceneTest, ReferenceDecoderReplaysTheBatchWithTheSamePixels) {
    ASSERT_TRUE(eval(kEncoder).isBoolean());
    ASSERT_TRUE(eval(decoderScript()).isBoolean());
    ASSERT_TRUE(eval(kRecord).isBoolean());
    eval("gl._flushCommands(recorded.length, recorded, 0)");
    ASSERT_EQ(scriptError(), 0);
    const std::string batched = text("pixels()");
    ASSERT_TRUE(truth("new Set(pixels().split(',')).size > 8"));
    const std::string json = text("recordedJson()");

    // The script decoder on our own `__gl`: the same records, made one by one.
    ASSERT_TRUE(truth("replayOn(gl, JSON.parse(recordedJson()))"));
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(text("pixels()"), batched);
    // Where the native decoder stops, the script one stops too.
    EXPECT_FALSE(truth("replayBatch(gl, new Float32Array([14, 0x4000, 2, 7]), 4, null, null)"));
    EXPECT_FALSE(truth("replayBatch(gl, new Float32Array([68, 0, -3, 1]), 4, null, null)"));
    EXPECT_FALSE(truth("replayBatch(gl, new Float32Array([85, 0, 0, 32, 1]), 5, null, null)"));
    EXPECT_TRUE(truth("replayBatch(gl, new Float32Array([14, 0x4000, 2, 7]), 2, null, null)"));

    if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
    std::string error;
    const std::vector<std::string> scripts = {
        ChromiumOracle::readFile(ChromiumOracle::scenesDir() + "/lib/webgl-adapter.js"),
        "var gl = adaptWebGL(oracleContext(16));",
        kWebGLPrelude, kEncoder, decoderScript(), kRecord};
    const std::string chromium = ChromiumOracle::evaluate(
        scripts, "(replayOn(gl, " + json + ") ? '' : 'STOPPED ') + gl.getError() + ' ' + pixels()", &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(chromium, "0 " + batched);
}

// The whole scene suite through the script encoder: every call of the record
// table goes to `_flushCommands`, the rest are made as they are. Same pixels,
// same bytes read back, no error.
TEST_F(WebGLBatchSceneTest, SceneSuiteBatchedDrawsTheImmediatePixels) {
    std::vector<std::string> names = SceneSuite::sceneNames();
    ASSERT_GE(names.size(), 10u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SceneSuite::SceneResult results[2];
        for (int batched = 0; batched < 2; ++batched) {
            restart();
            for (const std::string& script : SceneSuite::sharedScripts()) eval(script);
            eval("var run = " + std::string(batched ? "nativeBatchingGL(gl)" : "{ gl: gl }"));
            std::string json = text("runScene(run.gl, '" + name + "')");
            ASSERT_TRUE(SceneSuite::parseScene(json, &results[batched])) << json.substr(0, 300);
            ASSERT_EQ(results[batched].error, "");
            EXPECT_EQ(results[batched].glError, 0);
        }
        // Most of a scene's calls are in the table.
        EXPECT_GT(number("run.stats.records"), 10);
        EXPECT_EQ(results[1].extra, results[0].extra);
        if (results[1].pixels != results[0].pixels)
            ADD_FAILURE() << SceneSuite::describeDifference(results[1], results[0], "immediate");
    }
}

} // namespace
