// Reference decoder of the `_flushCommands` record table, in script: replays a
// batch on any context with the forms of our `__gl` (webgl-adapter.js gives
// Chromium's those forms), so the record format can be checked against real
// WebGL. It ends a batch where the native decoder does: an unknown id, a
// record that runs past the batch, a negative count. Records the native
// decoder refuses one by one (an unknown object, a transposed matrix, a short
// constant attribute) are skipped here too.
//
// A record is [id, arguments...]. Argument kinds: n number, b boolean, and
// objects by kind: B buffer, F framebuffer, P program, R renderbuffer,
// S shader, T texture; L a uniform location. Vector records carry a count n
// and then n values: { vector: components, ints: true } for uniformN[fi]v,
// { matrix: side } for uniformMatrixNfv (after the transpose flag), and
// { attrib: components } for vertexAttribNfv.
var BATCH_RECORDS = (function () {
  var t = {};
  function def(id, name, args, vector) { t[id] = { name: name, args: args, vector: vector || null }; }
  def(0, 'activeTexture', 'n');
  def(1, 'attachShader', 'PS');
  def(3, 'bindBuffer', 'nB');
  def(4, 'bindFramebuffer', 'nF');
  def(5, 'bindRenderbuffer', 'nR');
  def(6, 'bindTexture', 'nT');
  def(7, 'blendColor', 'nnnn');
  def(8, 'blendEquation', 'n');
  def(9, 'blendEquationSeparate', 'nn');
  def(10, 'blendFunc', 'nn');
  def(11, 'blendFuncSeparate', 'nnnn');
  def(14, 'clear', 'n');
  def(15, 'clearColor', 'nnnn');
  def(16, 'clearDepth', 'n');
  def(17, 'clearStencil', 'n');
  def(18, 'colorMask', 'bbbb');
  def(20, 'compileShader', 'S');
  def(23, 'copyTexImage2D', 'nnnnnnnn');
  def(24, 'copyTexSubImage2D', 'nnnnnnnn');
  def(25, 'cullFace', 'n');
  def(26, 'deleteBuffer', 'B');
  def(27, 'deleteFramebuffer', 'F');
  def(28, 'deleteProgram', 'P');
  def(29, 'deleteRenderbuffer', 'R');
  def(30, 'deleteShader', 'S');
  def(31, 'deleteTexture', 'T');
  def(32, 'depthFunc', 'n');
  def(33, 'depthMask', 'b');
  def(34, 'depthRange', 'nn');
  def(35, 'detachShader', 'PS');
  def(36, 'disable', 'n');
  def(37, 'disableVertexAttribArray', 'n');
  def(38, 'drawArrays', 'nnn');
  def(39, 'drawElements', 'nnnn');
  def(40, 'enable', 'n');
  def(41, 'enableVertexAttribArray', 'n');
  def(42, 'finish', '');
  def(43, 'flush', '');
  def(44, 'framebufferRenderbuffer', 'nnnR');
  def(45, 'framebufferTexture2D', 'nnnTn');
  def(46, 'frontFace', 'n');
  def(47, 'generateMipmap', 'n');
  def(48, 'hint', 'nn');
  def(49, 'lineWidth', 'n');
  def(50, 'linkProgram', 'P');
  def(51, 'pixelStorei', 'nn');
  def(52, 'polygonOffset', 'nn');
  def(53, 'renderbufferStorage', 'nnnn');
  def(54, 'sampleCoverage', 'nb');
  def(55, 'scissor', 'nnnn');
  def(57, 'stencilFunc', 'nnn');
  def(58, 'stencilFuncSeparate', 'nnnn');
  def(59, 'stencilMask', 'n');
  def(60, 'stencilMaskSeparate', 'nn');
  def(61, 'stencilOp', 'nnn');
  def(62, 'stencilOpSeparate', 'nnnn');
  def(64, 'texParameterf', 'nnn');
  def(65, 'texParameteri', 'nnn');
  for (var k = 1; k <= 4; ++k) {
    var scalars = 'L' + 'nnnn'.slice(0, k);
    def(63 + 4 * k, 'uniform' + k + 'f', scalars);
    def(64 + 4 * k, 'uniform' + k + 'fv', 'L', { vector: k });
    def(65 + 4 * k, 'uniform' + k + 'i', scalars);
    def(66 + 4 * k, 'uniform' + k + 'iv', 'L', { vector: k, ints: true });
  }
  def(83, 'uniformMatrix2fv', 'Lb', { matrix: 2 });
  def(84, 'uniformMatrix3fv', 'Lb', { matrix: 3 });
  def(85, 'uniformMatrix4fv', 'Lb', { matrix: 4 });
  def(86, 'useProgram', 'P');
  def(87, 'validateProgram', 'P');
  for (k = 1; k <= 4; ++k) {
    def(87 + k, 'vertexAttrib' + k + 'f', 'nnnnn'.slice(0, k + 1));
    def(91 + k, 'vertexAttrib' + k + 'fv', 'n', { attrib: k });
  }
  def(96, 'vertexAttribPointer', 'nnnbnn');
  def(97, 'viewport', 'nnnn');
  return t;
})();

// Numbers as the native decoder reads them: toward zero, NaN as 0.
function batchInt(f) { return f !== f ? 0 : Math.trunc(f); }

// Replays count floats of commands on gl. resolve(kind, id) gives the object
// of that kind recorded as id (kind one of 'BFPRST'), or undefined when there
// is none; location(n) gives what gl's uniform calls take for recorded
// location n. Id 0 stands for null. Returns true when every record was read.
function replayBatch(gl, commands, count, resolve, location) {
  var length = Math.min(count, commands.length), at = 0;
  while (at < length) {
    var remaining = length - at;
    var record = BATCH_RECORDS[batchInt(commands[at])];
    var fixed = record ? 1 + record.args.length + (record.vector ? 1 : 0) : 0;
    if (!record || fixed > remaining) return false;
    var n = 0;
    if (record.vector) {
      n = batchInt(commands[at + fixed - 1]);
      if (n < 0 || n > remaining - fixed) return false;
    }
    runRecord(gl, record, commands, at, n, resolve, location);
    at += fixed + n;
  }
  return true;
}

function runRecord(gl, record, commands, at, n, resolve, location) {
  var args = [];
  for (var i = 0; i < record.args.length; ++i) {
    var kind = record.args[i], v = commands[at + 1 + i];
    if (kind === 'n') {
      args.push(v);
    } else if (kind === 'b') {
      args.push(v !== 0 && v === v);
    } else if (kind === 'L') {
      args.push(location(batchInt(v)));
    } else {
      var id = batchInt(v);
      if (id === 0) { args.push(null); continue; }
      var object = resolve(kind, id);
      if (object === undefined) return; // the native decoder refuses a name it does not own
      args.push(object);
    }
  }
  var vector = record.vector, values = commands.subarray(at + 1 + record.args.length + (vector ? 1 : 0),
                                                          at + 1 + record.args.length + (vector ? 1 : 0) + n);
  if (!vector) {
    gl[record.name].apply(gl, args);
  } else if (vector.attrib) {
    if (n < vector.attrib) return;
    gl[record.name](args[0], new Float32Array(values.subarray(0, vector.attrib)));
  } else if (vector.matrix) {
    if (args[1]) return; // no transposed uniforms in ES 2
    var used = Math.floor(n / (vector.matrix * vector.matrix)) * vector.matrix * vector.matrix;
    if (used > 0) gl[record.name](args[0], false, new Float32Array(values.subarray(0, used)));
  } else {
    var take = Math.floor(n / vector.vector) * vector.vector;
    if (take === 0) return; // a count of 0 sets nothing
    var data = vector.ints ? Int32Array.from(values.subarray(0, take), batchInt)
                           : new Float32Array(values.subarray(0, take));
    gl[record.name](args[0], data);
  }
}
true;
