// Shared by every scene, the validation cases and the benchmark loops, in our
// runtime and (through the adapter) in Chromium: GL constants, program and
// target builders, and the scene registry. Written against `__gl`'s forms.

var GL = {
  DEPTH_BUFFER_BIT: 0x0100, STENCIL_BUFFER_BIT: 0x0400, COLOR_BUFFER_BIT: 0x4000,
  POINTS: 0, LINES: 1, TRIANGLES: 4, TRIANGLE_STRIP: 5, TRIANGLE_FAN: 6,
  ZERO: 0, ONE: 1, SRC_COLOR: 0x0300, ONE_MINUS_SRC_COLOR: 0x0301, SRC_ALPHA: 0x0302,
  ONE_MINUS_SRC_ALPHA: 0x0303, DST_ALPHA: 0x0304, ONE_MINUS_DST_ALPHA: 0x0305, DST_COLOR: 0x0306,
  CONSTANT_COLOR: 0x8001, CONSTANT_ALPHA: 0x8003, FUNC_ADD: 0x8006, FUNC_SUBTRACT: 0x800A,
  FUNC_REVERSE_SUBTRACT: 0x800B,
  ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893, STREAM_DRAW: 0x88E0, STATIC_DRAW: 0x88E4,
  DYNAMIC_DRAW: 0x88E8, BUFFER_SIZE: 0x8764,
  CULL_FACE: 0x0B44, BLEND: 0x0BE2, DITHER: 0x0BD0, STENCIL_TEST: 0x0B90, DEPTH_TEST: 0x0B71,
  SCISSOR_TEST: 0x0C11, TEXTURE_2D: 0x0DE1,
  NEVER: 0x0200, LESS: 0x0201, EQUAL: 0x0202, LEQUAL: 0x0203, GREATER: 0x0204, NOTEQUAL: 0x0205,
  GEQUAL: 0x0206, ALWAYS: 0x0207, KEEP: 0x1E00, REPLACE: 0x1E01, INCR: 0x1E02, INVERT: 0x150A,
  BYTE: 0x1400, UNSIGNED_BYTE: 0x1401, SHORT: 0x1402, UNSIGNED_SHORT: 0x1403, INT: 0x1404, FLOAT: 0x1406,
  ALPHA: 0x1906, RGB: 0x1907, RGBA: 0x1908, LUMINANCE: 0x1909, LUMINANCE_ALPHA: 0x190A,
  UNSIGNED_SHORT_4_4_4_4: 0x8033, UNSIGNED_SHORT_5_5_5_1: 0x8034, UNSIGNED_SHORT_5_6_5: 0x8363,
  FRAGMENT_SHADER: 0x8B30, VERTEX_SHADER: 0x8B31, COMPILE_STATUS: 0x8B81, LINK_STATUS: 0x8B82,
  NEAREST: 0x2600, LINEAR: 0x2601, TEXTURE_MAG_FILTER: 0x2800, TEXTURE_MIN_FILTER: 0x2801,
  TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803, REPEAT: 0x2901, CLAMP_TO_EDGE: 0x812F,
  TEXTURE_CUBE_MAP: 0x8513, TEXTURE0: 0x84C0, COMPRESSED_RGB_S3TC_DXT1: 0x83F0,
  COMPRESSED_RGBA_S3TC_DXT5: 0x83F3,
  UNPACK_ALIGNMENT: 0x0CF5, PACK_ALIGNMENT: 0x0D05, UNPACK_FLIP_Y_WEBGL: 0x9240,
  UNPACK_PREMULTIPLY_ALPHA_WEBGL: 0x9241,
  FRAMEBUFFER: 0x8D40, RENDERBUFFER: 0x8D41, RGBA4: 0x8056, RGB565: 0x8D62, DEPTH_COMPONENT16: 0x81A5,
  STENCIL_INDEX8: 0x8D48, DEPTH_STENCIL: 0x84F9, COLOR_ATTACHMENT0: 0x8CE0, DEPTH_ATTACHMENT: 0x8D00,
  STENCIL_ATTACHMENT: 0x8D20, DEPTH_STENCIL_ATTACHMENT: 0x821A, FRAMEBUFFER_COMPLETE: 0x8CD5,
  NO_ERROR: 0, INVALID_ENUM: 0x0500, INVALID_VALUE: 0x0501, INVALID_OPERATION: 0x0502
};

// The scene registry: name -> function (gl) that draws into the framebuffer
// it leaves bound (64 x 64 unless it returns { width, height }); it may also
// return { extra: typedArray } for bytes it read itself.
var SCENES = {};
function scene(name, draw) { SCENES[name] = draw; }

function makeShader(gl, type, source) {
  var sh = gl.createShader(type);
  gl.shaderSource(sh, source);
  gl.compileShader(sh);
  if (!gl.getShaderParameter(sh, GL.COMPILE_STATUS)) throw new Error('compile: ' + gl.getShaderInfoLog(sh));
  return sh;
}

// attributes: names bound to locations 0, 1, ... in order.
function makeProgram(gl, vs, fs, attributes) {
  var p = gl.createProgram();
  var v = makeShader(gl, GL.VERTEX_SHADER, vs), f = makeShader(gl, GL.FRAGMENT_SHADER, fs);
  gl.attachShader(p, v);
  gl.attachShader(p, f);
  (attributes || []).forEach(function (name, i) { gl.bindAttribLocation(p, i, name); });
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, GL.LINK_STATUS)) throw new Error('link: ' + gl.getProgramInfoLog(p));
  gl.deleteShader(v);
  gl.deleteShader(f);
  return p;
}

// A w x h RGBA8 texture as colour attachment of a new framebuffer, left bound
// and cleared to transparent black; options.depthStencil adds a DEPTH_STENCIL
// renderbuffer on the combined attachment point.
function makeTarget(gl, w, h, options) {
  var t = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, w, h, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 4);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
  var fb = gl.createFramebuffer();
  gl.bindFramebuffer(GL.FRAMEBUFFER, fb);
  gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, t, 0);
  var rb = null;
  if (options && options.depthStencil) {
    rb = gl.createRenderbuffer();
    gl.bindRenderbuffer(GL.RENDERBUFFER, rb);
    gl.renderbufferStorage(GL.RENDERBUFFER, GL.DEPTH_STENCIL, w, h);
    gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.DEPTH_STENCIL_ATTACHMENT, GL.RENDERBUFFER, rb);
  }
  var status = gl.checkFramebufferStatus(GL.FRAMEBUFFER);
  if (status !== GL.FRAMEBUFFER_COMPLETE) throw new Error('framebuffer incomplete: 0x' + status.toString(16));
  gl.viewport(0, 0, w, h);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(GL.COLOR_BUFFER_BIT);
  return { texture: t, framebuffer: fb, renderbuffer: rb };
}

function makeBuffer(gl, target, data) {
  var b = gl.createBuffer();
  gl.bindBuffer(target, b);
  gl.bufferData(target, data, GL.STATIC_DRAW);
  return b;
}

// A w x h RGBA8 texture from a function (x, y) -> [r, g, b, a].
function makePatternTexture(gl, w, h, filter, colour) {
  var px = new Uint8Array(w * h * 4);
  for (var y = 0; y < h; ++y)
    for (var x = 0; x < w; ++x) px.set(colour(x, y), (y * w + x) * 4);
  var t = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, w, h, 0, GL.RGBA, GL.UNSIGNED_BYTE, px, 4);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, filter);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, filter);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
  return t;
}

// Draws a textured quad covering clip rectangle [x0,x1]x[y0,y1], texture
// coordinates [0,1] stretched over it.
var TEXTURED_VS = 'attribute vec2 pos; attribute vec2 uv; varying vec2 v_uv;' +
  'void main() { v_uv = uv; gl_Position = vec4(pos, 0.0, 1.0); }';
var TEXTURED_FS = 'precision mediump float; uniform sampler2D tex; varying vec2 v_uv;' +
  'void main() { gl_FragColor = texture2D(tex, v_uv); }';
function drawTexturedQuad(gl, program, x0, y0, x1, y1) {
  var b = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([
    x0, y0, 0, 0,  x1, y0, 1, 0,  x0, y1, 0, 1,  x1, y1, 1, 1]));
  gl.useProgram(program);
  gl.uniform1i(gl.getUniformLocation(program, 'tex'), 0);
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0);
  gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
  gl.disableVertexAttribArray(1);
  gl.deleteBuffer(b);
}

var HEX = '0123456789abcdef';
function toHex(bytes) {
  var out = new Array(bytes.length);
  for (var i = 0; i < bytes.length; ++i) out[i] = HEX[bytes[i] >> 4] + HEX[bytes[i] & 15];
  return out.join('');
}

// Runs one scene on a fresh context; the framebuffer it leaves bound is read
// back. Returns JSON: { width, height, pixels: hex, extra: hex, error, glError }.
function runScene(gl, name) {
  var result = { width: 64, height: 64, pixels: '', extra: '', error: '', glError: 0 };
  try {
    var r = SCENES[name](gl) || {};
    if (r.width) { result.width = r.width; result.height = r.height; }
    if (r.extra) result.extra = toHex(new Uint8Array(r.extra.buffer, r.extra.byteOffset, r.extra.byteLength));
    gl.pixelStorei(GL.PACK_ALIGNMENT, 4);
    var px = new Uint8Array(result.width * result.height * 4);
    gl.readPixels(0, 0, result.width, result.height, GL.RGBA, GL.UNSIGNED_BYTE, px);
    result.pixels = toHex(px);
    result.glError = gl.getError();
  } catch (e) {
    result.error = String(e);
  }
  return JSON.stringify(result);
}
true;
