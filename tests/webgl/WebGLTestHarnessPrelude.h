/*
 * Supplies a block of JavaScript that defines constants and helper functions as globals, and a
 * fixture that evaluates it before each test body. The helpers call through the global gl, so the
 * base fixture must have started the engine and defined it first. Test scripts then build programs
 * and render targets with single calls and read results through GL or err(). The block is loaded
 * by SetUp alone: after a restart() the engine has gl but none of these helpers until the script
 * is evaluated again.
 */
#pragma once
// Script helpers the transfer and draw tests share: the GL constants they
// use, a program builder with fixed attribute locations, and an RGBA8 render
// target (the view's own format is not RGBA8 everywhere).

#include "WebGLTestFixture.h"

#include <string>

// Order matters inside the helpers. Attribute locations are bound before linking, since GL applies
// them only at the link. Shaders are deleted right after being attached, and GL keeps them as long
// as the program holds them. The target's filters are NEAREST because the default minifying filter
// needs mipmaps the texture lacks. The closing true is the completion value that SetUp checks.
inline const char* kWebGLPrelude = R"JS(
var GL = {
  BYTE: 0x1400, UNSIGNED_BYTE: 0x1401, SHORT: 0x1402, UNSIGNED_SHORT: 0x1403, INT: 0x1404, FLOAT: 0x1406,
  ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893,
  STREAM_DRAW: 0x88E0, STATIC_DRAW: 0x88E4, DYNAMIC_DRAW: 0x88E8,
  TRIANGLES: 4, TRIANGLE_STRIP: 5, POINTS: 0,
  TEXTURE_2D: 0x0DE1, TEXTURE0: 0x84C0,
  ALPHA: 0x1906, RGB: 0x1907, RGBA: 0x1908, LUMINANCE: 0x1909, LUMINANCE_ALPHA: 0x190A,
  UNSIGNED_SHORT_5_6_5: 0x8363, UNSIGNED_SHORT_4_4_4_4: 0x8033,
  TEXTURE_MAG_FILTER: 0x2800, TEXTURE_MIN_FILTER: 0x2801, TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803,
  NEAREST: 0x2600, LINEAR: 0x2601, CLAMP_TO_EDGE: 0x812F,
  FRAMEBUFFER: 0x8D40, COLOR_ATTACHMENT0: 0x8CE0, COLOR_BUFFER_BIT: 0x4000,
  UNPACK_ALIGNMENT: 0x0CF5, PACK_ALIGNMENT: 0x0D05,
  UNPACK_FLIP_Y_WEBGL: 0x9240, UNPACK_PREMULTIPLY_ALPHA_WEBGL: 0x9241, UNPACK_COLORSPACE_CONVERSION_WEBGL: 0x9243,
  VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30,
  CURRENT_VERTEX_ATTRIB: 0x8626, VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: 0x889F,
  VERTEX_ATTRIB_ARRAY_ENABLED: 0x8622, VERTEX_ATTRIB_ARRAY_SIZE: 0x8623, VERTEX_ATTRIB_ARRAY_STRIDE: 0x8624,
  VERTEX_ATTRIB_ARRAY_TYPE: 0x8625, VERTEX_ATTRIB_ARRAY_NORMALIZED: 0x886A, VERTEX_ATTRIB_ARRAY_POINTER: 0x8645
};

// attributes: names bound to locations 0, 1, ... in order.
function makeProgram(vs, fs, attributes) {
  var p = gl.createProgram();
  [[GL.VERTEX_SHADER, vs], [GL.FRAGMENT_SHADER, fs]].forEach(function (pair) {
    var sh = gl.createShader(pair[0]);
    gl.shaderSource(sh, pair[1]);
    gl.compileShader(sh);
    gl.attachShader(p, sh);
    gl.deleteShader(sh);
  });
  (attributes || []).forEach(function (name, i) { gl.bindAttribLocation(p, i, name); });
  gl.linkProgram(p);
  return p;
}

// A w x h RGBA8 texture attached to a new framebuffer, left bound.
function makeTarget(w, h) {
  var t = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, w, h, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  var fb = gl.createFramebuffer();
  gl.bindFramebuffer(GL.FRAMEBUFFER, fb);
  gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, t, 0);
  gl.viewport(0, 0, w, h);
  return { texture: t, framebuffer: fb };
}

// A position-only program drawing in one colour.
function flatProgram() {
  return makeProgram(
    'attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); gl_PointSize = 1.0; }',
    'precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }', ['pos']);
}

// The emulated or GL error pending now, cleared.
function err() { return gl.getError(); }
true;
)JS";

// The fixture with the prelude loaded into every fresh engine.
class WebGLScriptTest : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Going on would
        // evaluate a script on an engine that may still be null.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(eval(kWebGLPrelude).isBoolean());
    }
};
