// Expandos on WebGL objects that only the GL state still holds survive
// garbage and collections, and a query reading a binding back never hands
// out a dead object. First the reproduction of a crash (a texture whose last
// holder is its binding, read back after garbage), each round checked in its
// own frame too; then every kind of object and every query that returns
// one. Runs with the test hooks (GAME_RUNTIME_TEST_HOOKS=1).
var gl = __gl;
var TEXTURE_2D = 0x0DE1, TEXTURE_CUBE_MAP = 0x8513, TEXTURE0 = 0x84C0;
var ARRAY_BUFFER = 0x8892, ELEMENT_ARRAY_BUFFER = 0x8893, FRAMEBUFFER = 0x8D40, RENDERBUFFER = 0x8D41;
var COLOR_ATTACHMENT0 = 0x8CE0, DEPTH_ATTACHMENT = 0x8D00, OBJECT_NAME = 0x8CD1;

function garbage() {
  function gcRec(n) { if (n < 1) return {}; var t = {i: 'ab' + n + (n / 100000)}; t += 'foo'; gcRec(n - 1); }
  for (var i = 0; i < 1000; i++) gcRec(10);
  var big = []; for (var j = 0; j < 200000; j++) big.push({j: j});
}

// The object r holds expando1 === tag, read as the crash's diagnostic did.
function hasExpando(r, tag) {
  return !!r && typeof r === 'object' && r.expando1 === tag && Object.getOwnPropertyNames(r).indexOf('expando1') >= 0;
}

// ---- The reproduction -------------------------------------------------------

var ROUNDS = 20;
function reproduce(round) {
  var instance = gl.createTexture();
  instance.expando1 = 'v' + round;
  gl.bindTexture(TEXTURE_2D, instance);
  instance = null; // the binding is now the only holder
  garbage();
  var r = gl.getParameter(0x8069); // TEXTURE_BINDING_2D
  test.check(hasExpando(r, 'v' + round), 'round ' + round + ': the bound texture keeps its expando after garbage');
}
// The next frame: another turn, garbage and a full collection in between.
function reproduceLater(round) {
  garbage();
  __testCollectGarbage();
  test.check(hasExpando(gl.getParameter(0x8069), 'v' + round), 'round ' + round + ': and in the next frame');
  gl.bindTexture(TEXTURE_2D, null);
}

// ---- Every kind and every query --------------------------------------------

var P = { VS: 'attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',
          FS: 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }' };
function linkedProgram() {
  var p = gl.createProgram();
  [[0x8B31, P.VS], [0x8B30, P.FS]].forEach(function (pair) {
    var sh = gl.createShader(pair[0]);
    gl.shaderSource(sh, pair[1]);
    gl.compileShader(sh);
    gl.attachShader(p, sh);
  });
  gl.linkProgram(p);
  return p;
}
var fbKept = gl.createFramebuffer();
// The object attached to the kept framebuffer at point.
function attachedTo(point) {
  gl.bindFramebuffer(FRAMEBUFFER, fbKept);
  var r = gl.getFramebufferAttachmentParameter(FRAMEBUFFER, point, OBJECT_NAME);
  gl.bindFramebuffer(FRAMEBUFFER, null);
  return r;
}
var programKept = gl.createProgram();

// bind(tag): makes the object, gives it the expando, binds it, keeps no reference.
var kinds = [
  { name: 'ARRAY_BUFFER_BINDING', query: function () { return gl.getParameter(0x8894); },
    bind: function (tag) { var o = gl.createBuffer(); o.expando1 = tag; gl.bindBuffer(ARRAY_BUFFER, o); } },
  { name: 'ELEMENT_ARRAY_BUFFER_BINDING', query: function () { return gl.getParameter(0x8895); },
    bind: function (tag) { var o = gl.createBuffer(); o.expando1 = tag; gl.bindBuffer(ELEMENT_ARRAY_BUFFER, o); } },
  { name: 'FRAMEBUFFER_BINDING', query: function () { return gl.getParameter(0x8CA6); },
    bind: function (tag) { var o = gl.createFramebuffer(); o.expando1 = tag; gl.bindFramebuffer(FRAMEBUFFER, o); },
    unbind: function () { gl.bindFramebuffer(FRAMEBUFFER, null); } },
  // The view binds its own renderbuffer between frames: checked within one.
  { name: 'RENDERBUFFER_BINDING', query: function () { return gl.getParameter(0x8CA7); }, thisFrameOnly: true,
    bind: function (tag) { var o = gl.createRenderbuffer(); o.expando1 = tag; gl.bindRenderbuffer(RENDERBUFFER, o); } },
  { name: 'TEXTURE_BINDING_2D', query: function () { return gl.getParameter(0x8069); },
    bind: function (tag) { var o = gl.createTexture(); o.expando1 = tag; gl.bindTexture(TEXTURE_2D, o); } },
  { name: 'TEXTURE_BINDING_CUBE_MAP', query: function () { return gl.getParameter(0x8514); },
    bind: function (tag) { var o = gl.createTexture(); o.expando1 = tag; gl.bindTexture(TEXTURE_CUBE_MAP, o); } },
  { name: 'TEXTURE_BINDING_2D of unit 5',
    query: function () { gl.activeTexture(TEXTURE0 + 5); var r = gl.getParameter(0x8069); gl.activeTexture(TEXTURE0); return r; },
    bind: function (tag) {
      gl.activeTexture(TEXTURE0 + 5); var o = gl.createTexture(); o.expando1 = tag; gl.bindTexture(TEXTURE_2D, o);
      gl.activeTexture(TEXTURE0);
    } },
  { name: 'CURRENT_PROGRAM', query: function () { return gl.getParameter(0x8B8D); },
    bind: function (tag) { var o = linkedProgram(); o.expando1 = tag; gl.useProgram(o); },
    unbind: function () { gl.useProgram(null); } },
  { name: 'VERTEX_ATTRIB_ARRAY_BUFFER_BINDING', query: function () { return gl.getVertexAttrib(1, 0x889F); },
    bind: function (tag) {
      var o = gl.createBuffer(); o.expando1 = tag; gl.bindBuffer(ARRAY_BUFFER, o);
      gl.vertexAttribPointer(1, 2, 0x1406, false, 0, 0); gl.bindBuffer(ARRAY_BUFFER, null);
    } },
  { name: 'texture attachment',
    query: function () { return attachedTo(COLOR_ATTACHMENT0); },
    bind: function (tag) {
      var o = gl.createTexture(); o.expando1 = tag;
      gl.bindTexture(TEXTURE_2D, o);
      gl.texImage2D(TEXTURE_2D, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, null, 0);
      gl.bindFramebuffer(FRAMEBUFFER, fbKept);
      gl.framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, TEXTURE_2D, o, 0);
      gl.bindFramebuffer(FRAMEBUFFER, null);
      gl.bindTexture(TEXTURE_2D, null);
    } },
  { name: 'renderbuffer attachment',
    query: function () { return attachedTo(DEPTH_ATTACHMENT); },
    bind: function (tag) {
      var o = gl.createRenderbuffer(); o.expando1 = tag;
      gl.bindRenderbuffer(RENDERBUFFER, o);
      gl.renderbufferStorage(RENDERBUFFER, 0x81A5, 4, 4);
      gl.bindFramebuffer(FRAMEBUFFER, fbKept);
      gl.framebufferRenderbuffer(FRAMEBUFFER, DEPTH_ATTACHMENT, RENDERBUFFER, o);
      gl.bindFramebuffer(FRAMEBUFFER, null);
      gl.bindRenderbuffer(RENDERBUFFER, null);
    } },
  { name: 'attached shader', query: function () { return gl.getAttachedShaders(programKept)[0]; },
    bind: function (tag) { var o = gl.createShader(0x8B31); o.expando1 = tag; gl.attachShader(programKept, o); } },
];

// Three checks per kind: right after garbage, after a full collection, and
// in the next frame (another turn) after both.
function kindFirstFrame(kind) {
  kind.bind('k-' + kind.name);
  test.equal(gl.getError(), 0, kind.name + ': no GL error');
  garbage();
  test.check(hasExpando(kind.query(), 'k-' + kind.name), kind.name + ': expando kept after garbage');
  __testCollectGarbage();
  test.check(hasExpando(kind.query(), 'k-' + kind.name), kind.name + ': expando kept after a collection');
}
function kindNextFrame(kind) {
  garbage();
  __testCollectGarbage();
  if (!kind.thisFrameOnly) {
    test.check(hasExpando(kind.query(), 'k-' + kind.name), kind.name + ': expando kept in the next frame');
  }
  if (kind.unbind) kind.unbind();
}

var frame = 0;
function gameTick() {
  var step = frame++;
  if (step < 2 * ROUNDS) {
    if (step % 2 === 0) reproduce(step / 2);
    else reproduceLater((step - 1) / 2);
    return;
  }
  step -= 2 * ROUNDS;
  if (step < 2 * kinds.length) {
    if (step % 2 === 0) kindFirstFrame(kinds[step / 2]);
    else kindNextFrame(kinds[(step - 1) / 2]);
    return;
  }
  if (step === 2 * kinds.length) test.finish();
}
