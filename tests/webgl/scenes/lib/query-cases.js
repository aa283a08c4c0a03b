// The value queries, run in our runtime and in Chromium over one small
// fixture: every getParameter name of our table (but the driver strings),
// bound-object identity, active attributes and uniforms of every type,
// uniform values (array elements included), attached shaders, logs, source,
// precision formats, texture, buffer, renderbuffer and attachment parameters,
// and queries on deleted objects. Needs prelude.js.

var Q = {
  CURRENT_PROGRAM: 0x8B8D, ARRAY_BUFFER_BINDING: 0x8894, ELEMENT_ARRAY_BUFFER_BINDING: 0x8895,
  FRAMEBUFFER_BINDING: 0x8CA6, RENDERBUFFER_BINDING: 0x8CA7, TEXTURE_BINDING_2D: 0x8069,
  TEXTURE_BINDING_CUBE_MAP: 0x8514, ACTIVE_UNIFORMS: 0x8B86, ACTIVE_ATTRIBUTES: 0x8B89,
  ATTACHED_SHADERS: 0x8B85, DELETE_STATUS: 0x8B80, VALIDATE_STATUS: 0x8B83, SHADER_TYPE: 0x8B4F,
  INFO_LOG_LENGTH: 0x8B84, SHADER_SOURCE_LENGTH: 0x8B88, BUFFER_USAGE: 0x8765,
  RENDERBUFFER_WIDTH: 0x8D42, RENDERBUFFER_HEIGHT: 0x8D43, RENDERBUFFER_INTERNAL_FORMAT: 0x8D44,
  OBJECT_TYPE: 0x8CD0, OBJECT_NAME: 0x8CD1, TEXTURE_LEVEL: 0x8CD2, CUBE_MAP_FACE: 0x8CD3,
  MIRRORED_REPEAT: 0x8370
};

// getParameter names of our table by the kind of answer; left out: the driver
// strings and NUM_COMPRESSED_TEXTURE_FORMATS, which WebGL does not know.
var QUERY_PARAMETERS = {
  CULL_FACE: 0x0B44, DEPTH_TEST: 0x0B71, DEPTH_WRITEMASK: 0x0B72, STENCIL_TEST: 0x0B90, DITHER: 0x0BD0,
  BLEND: 0x0BE2, SCISSOR_TEST: 0x0C11, POLYGON_OFFSET_FILL: 0x8037, SAMPLE_COVERAGE_INVERT: 0x80AB,
  LINE_WIDTH: 0x0B21, DEPTH_CLEAR_VALUE: 0x0B73, POLYGON_OFFSET_UNITS: 0x2A00, POLYGON_OFFSET_FACTOR: 0x8038,
  SAMPLE_COVERAGE_VALUE: 0x80AA,
  CULL_FACE_MODE: 0x0B45, FRONT_FACE: 0x0B46, DEPTH_FUNC: 0x0B74, STENCIL_CLEAR_VALUE: 0x0B91,
  STENCIL_FUNC: 0x0B92, STENCIL_FAIL: 0x0B94, STENCIL_PASS_DEPTH_FAIL: 0x0B95, STENCIL_PASS_DEPTH_PASS: 0x0B96,
  STENCIL_REF: 0x0B97, UNPACK_ALIGNMENT: 0x0CF5, MAX_TEXTURE_SIZE: 0x0D33, STENCIL_BITS: 0x0D57,
  BLEND_EQUATION_RGB: 0x8009, BLEND_DST_RGB: 0x80C8, BLEND_SRC_RGB: 0x80C9, BLEND_DST_ALPHA: 0x80CA,
  BLEND_SRC_ALPHA: 0x80CB, GENERATE_MIPMAP_HINT: 0x8192, ACTIVE_TEXTURE: 0x84E0, MAX_RENDERBUFFER_SIZE: 0x84E8,
  MAX_CUBE_MAP_TEXTURE_SIZE: 0x851C, STENCIL_BACK_FUNC: 0x8800,
  STENCIL_BACK_FAIL: 0x8801, STENCIL_BACK_PASS_DEPTH_FAIL: 0x8802, STENCIL_BACK_PASS_DEPTH_PASS: 0x8803,
  BLEND_EQUATION_ALPHA: 0x883D, MAX_VERTEX_ATTRIBS: 0x8869, MAX_TEXTURE_IMAGE_UNITS: 0x8872,
  MAX_COMBINED_TEXTURE_IMAGE_UNITS: 0x8B4D, STENCIL_BACK_REF: 0x8CA3, MAX_VERTEX_UNIFORM_VECTORS: 0x8DFB,
  MAX_VARYING_VECTORS: 0x8DFC, MAX_FRAGMENT_UNIFORM_VECTORS: 0x8DFD,
  STENCIL_VALUE_MASK: 0x0B93, STENCIL_WRITEMASK: 0x0B98, STENCIL_BACK_VALUE_MASK: 0x8CA4,
  STENCIL_BACK_WRITEMASK: 0x8CA5,
  DEPTH_RANGE: 0x0B70, ALIASED_POINT_SIZE_RANGE: 0x846D, ALIASED_LINE_WIDTH_RANGE: 0x846E,
  COLOR_CLEAR_VALUE: 0x0C22, BLEND_COLOR: 0x8005, VIEWPORT: 0x0BA2, SCISSOR_BOX: 0x0C10,
  MAX_VIEWPORT_DIMS: 0x0D3A, COLOR_WRITEMASK: 0x0C23, COMPRESSED_TEXTURE_FORMATS: 0x86A3,
  UNPACK_FLIP_Y_WEBGL: 0x9240, UNPACK_PREMULTIPLY_ALPHA_WEBGL: 0x9241, UNPACK_COLORSPACE_CONVERSION_WEBGL: 0x9243
};

var QUERY_VS =
  'attribute float a_f; attribute vec2 a_v2; attribute vec3 a_v3; attribute vec4 a_v4;' +
  'attribute mat2 a_m2; attribute mat3 a_m3; attribute mat4 a_m4; varying vec4 v;' +
  'uniform float uf; uniform vec2 uv2; uniform vec3 uv3; uniform vec4 uv4;' +
  'uniform mat2 um2; uniform mat3 um3; uniform mat4 um4;' +
  'uniform vec2 u2[4]; uniform float ufa[3]; uniform mat3 um3a[2];' +
  'void main() {' +
  '  vec4 s = vec4(uf) + vec4(uv2, uv3.x, uv4.y) + um4[2] + vec4(um2[0], um3[1].xy);' +
  '  s += vec4(u2[0], u2[1]) + vec4(u2[2], u2[3]) + vec4(ufa[0], ufa[1], ufa[2], 0.0);' +
  '  s += vec4(um3a[0][0], um3a[1][2].x);' +
  '  v = s + a_v4 + vec4(a_v3, a_f) + vec4(a_v2, a_m2[1]) + vec4(a_m3[2], 0.0) + a_m4[3];' +
  '  gl_Position = a_v4;' +
  '}';
var QUERY_FS =
  'precision mediump float; varying vec4 v;' +
  'uniform int ui; uniform ivec2 ui2; uniform ivec3 ui3; uniform ivec4 ui4;' +
  'uniform bool ub; uniform bvec2 ub2; uniform bvec3 ub3; uniform bvec4 ub4;' +
  'uniform sampler2D us; uniform samplerCube uc;' +
  'uniform int uia[3]; uniform ivec2 ui2a[2]; uniform bvec2 uba[2];' +
  'void main() {' +
  '  int n = ui + ui2.x + ui3.y + ui4.z + uia[0] + uia[1] + uia[2] + ui2a[0].y + ui2a[1].x;' +
  '  vec4 c = v + vec4(float(n));' +
  '  if (ub || ub2.x || ub3.y || ub4.w || uba[0].y || uba[1].x)' +
  '    c += texture2D(us, vec2(0.5)) + textureCube(uc, vec3(1.0));' +
  '  gl_FragColor = c;' +
  '}';
// Matrices take consecutive locations from the one bound.
var QUERY_ATTRIBUTES = [['a_f', 0], ['a_v2', 1], ['a_v3', 2], ['a_v4', 3], ['a_m2', 4], ['a_m3', 6], ['a_m4', 9]];

// name -> [setter, location name, values]
var QUERY_UNIFORM_VALUES = [
  ['uniform1f', 'uf', [0.5]], ['uniform2f', 'uv2', [1.5, -2]], ['uniform3f', 'uv3', [1, 2, 3]],
  ['uniform4f', 'uv4', [1, 2, 3, 4.25]],
  ['uniformMatrix2fv', 'um2', [1, 2, 3, 4]], ['uniformMatrix3fv', 'um3', [1, 2, 3, 4, 5, 6, 7, 8, 9]],
  ['uniformMatrix4fv', 'um4', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]],
  ['uniform2fv', 'u2', [1, 2, 3, 4, 5, 6, 7, 8]], ['uniform1fv', 'ufa[1]', [7.5, 8.5]],
  ['uniformMatrix3fv', 'um3a[1]', [9, 8, 7, 6, 5, 4, 3, 2, 1]],
  ['uniform1i', 'ui', [-7]], ['uniform2i', 'ui2', [1, 2]], ['uniform3i', 'ui3', [1, 2, 3]],
  ['uniform4i', 'ui4', [1, -2, 3, 4]], ['uniform1i', 'ub', [1]], ['uniform2i', 'ub2', [1, 0]],
  ['uniform3i', 'ub3', [0, 1, 0]], ['uniform4i', 'ub4', [1, 1, 0, 1]], ['uniform1i', 'us', [3]],
  ['uniform1i', 'uc', [5]], ['uniform1iv', 'uia', [4, 5, 6]], ['uniform2iv', 'ui2a[1]', [8, 9]],
  ['uniform2iv', 'uba', [1, 0, 0, 1]]
];
var QUERY_UNIFORM_READS = ['uf', 'uv2', 'uv3', 'uv4', 'um2', 'um3', 'um4', 'u2', 'u2[0]', 'u2[2]', 'u2[3]',
  'ufa', 'ufa[1]', 'ufa[2]', 'um3a', 'um3a[1]', 'ui', 'ui2', 'ui3', 'ui4', 'ub', 'ub2', 'ub3', 'ub4', 'us', 'uc',
  'uia[2]', 'ui2a[0]', 'ui2a[1]', 'uba[0]', 'uba[1]'];

// A plain form of any answer, the same in both runtimes.
function queryDescribe(v) {
  if (v === undefined) return 'undefined';
  if (v === null || typeof v !== 'object') return v;
  if (ArrayBuffer.isView(v)) return { type: v.constructor.name, values: Array.prototype.slice.call(v) };
  if (Array.isArray(v)) {
    var out = [];
    for (var i = 0; i < v.length; ++i) out.push(i in v ? queryDescribe(v[i]) : 'hole');
    return out;
  }
  if ('rangeMin' in v) return { rangeMin: v.rangeMin, rangeMax: v.rangeMax, precision: v.precision };
  if ('size' in v && 'type' in v && 'name' in v) return { name: v.name, size: v.size, type: v.type };
  return 'object';
}

// JSON: { case name: "<answer as JSON> <error codes that followed>" } (or the
// name of the exception thrown).
function runQueries(gl) {
  var results = {};
  function drainErrors() {
    var codes = [];
    for (var code = gl.getError(), n = 0; code !== 0 && n < 8; code = gl.getError(), ++n) codes.push(code);
    return codes.length ? codes.join(',') : '0';
  }
  function record(name, query) {
    try {
      var value = query();
      results[name] = JSON.stringify(queryDescribe(value)) + ' ' + drainErrors();
    } catch (e) {
      results[name] = e && e.name ? e.name : 'exception';
      drainErrors();
    }
  }
  // Which of the fixture's objects an answer is.
  function identity(value, objects) {
    if (value === null) return 'null';
    if (value === undefined) return 'undefined';
    for (var key in objects) if (objects[key] === value) return key;
    return 'other';
  }
  function shaderList(list, objects) {
    if (!list) return list;
    var out = [];
    for (var i = 0; i < list.length; ++i) out.push(i in list ? identity(list[i], objects) : 'hole');
    return out.join(',');
  }
  function compile(type, source) {
    var sh = gl.createShader(type);
    gl.shaderSource(sh, source);
    gl.compileShader(sh);
    return sh;
  }

  // ---- Fixture -----------------------------------------------------------
  var vs = compile(GL.VERTEX_SHADER, QUERY_VS), fs = compile(GL.FRAGMENT_SHADER, QUERY_FS);
  var prog = gl.createProgram();
  gl.attachShader(prog, vs);
  gl.attachShader(prog, fs);
  QUERY_ATTRIBUTES.forEach(function (a) { gl.bindAttribLocation(prog, a[1], a[0]); });
  gl.linkProgram(prog);
  gl.useProgram(prog);
  // Every attribute at the location it was bound to; names of no active
  // attribute (missing, a varying, a uniform, a column) answer -1.
  QUERY_ATTRIBUTES.map(function (a) { return a[0]; })
    .concat(['a_missing', 'v', 'uf', 'A_F', ''])
    .forEach(function (name) {
      record('getAttribLocation ' + (name || '(empty)'), function () { return gl.getAttribLocation(prog, name); });
    });
  var locations = {};
  function loc(name) {
    if (!(name in locations)) locations[name] = gl.getUniformLocation(prog, name);
    return locations[name];
  }
  QUERY_UNIFORM_VALUES.forEach(function (u) {
    var setter = u[0], values = u[2];
    if (/Matrix/.test(setter)) gl[setter](loc(u[1]), false, values);
    else if (/v$/.test(setter)) gl[setter](loc(u[1]), values);
    else gl[setter].apply(null, [loc(u[1])].concat(values));
  });

  var arrayBuffer = makeBuffer(gl, GL.ARRAY_BUFFER, 16);
  gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(4), GL.DYNAMIC_DRAW);
  var elementBuffer = makeBuffer(gl, GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]));
  var target = makeTarget(gl, 8, 4, { depthStencil: true });
  var colourRenderbuffer = gl.createRenderbuffer();
  gl.bindRenderbuffer(GL.RENDERBUFFER, colourRenderbuffer);
  gl.renderbufferStorage(GL.RENDERBUFFER, GL.RGBA4, 6, 2);
  gl.activeTexture(GL.TEXTURE0 + 1);
  var texture = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, texture);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 4);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, Q.MIRRORED_REPEAT);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
  var cube = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_CUBE_MAP, cube);
  var objects = { program: prog, vs: vs, fs: fs, arrayBuffer: arrayBuffer, elementBuffer: elementBuffer,
                  framebuffer: target.framebuffer, colourTexture: target.texture,
                  depthStencil: target.renderbuffer, colourRenderbuffer: colourRenderbuffer,
                  texture: texture, cube: cube };

  // State away from every default, so that each answer says something.
  gl.enable(GL.CULL_FACE); gl.enable(GL.DEPTH_TEST); gl.enable(GL.STENCIL_TEST); gl.disable(GL.DITHER);
  gl.enable(GL.BLEND); gl.enable(GL.SCISSOR_TEST); gl.enable(0x8037); gl.depthMask(false);
  gl.sampleCoverage(0.5, true); gl.lineWidth(1); gl.clearDepth(0.25); gl.polygonOffset(1.5, 2);
  gl.cullFace(0x0404); gl.frontFace(0x0900); gl.depthFunc(GL.GEQUAL); gl.clearStencil(3);
  gl.stencilFuncSeparate(0x0404, GL.LEQUAL, 5, 0x0F); gl.stencilFuncSeparate(0x0405, GL.GREATER, 6, 0xF0);
  gl.stencilOpSeparate(0x0404, GL.INCR, GL.INVERT, GL.REPLACE);
  gl.stencilOpSeparate(0x0405, GL.REPLACE, GL.INCR, GL.INVERT);
  gl.stencilMaskSeparate(0x0404, 0x3C); gl.stencilMaskSeparate(0x0405, 0xC3);
  gl.pixelStorei(GL.UNPACK_ALIGNMENT, 2);
  gl.blendEquationSeparate(GL.FUNC_SUBTRACT, GL.FUNC_REVERSE_SUBTRACT);
  gl.blendFuncSeparate(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA, GL.DST_COLOR, GL.ZERO);
  gl.hint(0x8192, 0x1101);
  gl.depthRange(0.25, 0.75); gl.clearColor(0.5, 0.25, 0.125, 1); gl.blendColor(0.25, 0.5, 0.75, 0);
  gl.viewport(1, 2, 7, 3); gl.scissor(2, 1, 5, 2); gl.colorMask(true, false, true, false);
  gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1); gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);
  drainErrors();

  // ---- getParameter --------------------------------------------------------
  Object.keys(QUERY_PARAMETERS).forEach(function (name) {
    record('getParameter ' + name, function () { return gl.getParameter(QUERY_PARAMETERS[name]); });
  });
  [['CURRENT_PROGRAM', Q.CURRENT_PROGRAM], ['ARRAY_BUFFER_BINDING', Q.ARRAY_BUFFER_BINDING],
   ['ELEMENT_ARRAY_BUFFER_BINDING', Q.ELEMENT_ARRAY_BUFFER_BINDING], ['FRAMEBUFFER_BINDING', Q.FRAMEBUFFER_BINDING],
   ['RENDERBUFFER_BINDING', Q.RENDERBUFFER_BINDING], ['TEXTURE_BINDING_2D', Q.TEXTURE_BINDING_2D],
   ['TEXTURE_BINDING_CUBE_MAP', Q.TEXTURE_BINDING_CUBE_MAP]].forEach(function (p) {
    record('getParameter ' + p[0], function () { return identity(gl.getParameter(p[1]), objects); });
  });
  record('getParameter unknown name', function () { return gl.getParameter(0x1234); });
  gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 0); gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);
  gl.disable(GL.SCISSOR_TEST); gl.disable(GL.STENCIL_TEST); gl.disable(GL.CULL_FACE);

  // ---- Program and shader parameters, logs, source -------------------------
  [['LINK_STATUS', GL.LINK_STATUS], ['DELETE_STATUS', Q.DELETE_STATUS], ['VALIDATE_STATUS', Q.VALIDATE_STATUS],
   ['ATTACHED_SHADERS', Q.ATTACHED_SHADERS], ['ACTIVE_UNIFORMS', Q.ACTIVE_UNIFORMS],
   ['ACTIVE_ATTRIBUTES', Q.ACTIVE_ATTRIBUTES], ['INFO_LOG_LENGTH', Q.INFO_LOG_LENGTH]].forEach(function (p) {
    record('getProgramParameter ' + p[0], function () { return gl.getProgramParameter(prog, p[1]); });
  });
  [['COMPILE_STATUS', GL.COMPILE_STATUS], ['DELETE_STATUS', Q.DELETE_STATUS], ['SHADER_TYPE', Q.SHADER_TYPE],
   ['INFO_LOG_LENGTH', Q.INFO_LOG_LENGTH], ['SHADER_SOURCE_LENGTH', Q.SHADER_SOURCE_LENGTH]].forEach(function (p) {
    record('getShaderParameter ' + p[0], function () { return gl.getShaderParameter(fs, p[1]); });
  });
  record('getShaderSource round trip', function () { return gl.getShaderSource(fs) === QUERY_FS; });
  record('getShaderSource of a shader without source', function () {
    return gl.getShaderSource(gl.createShader(GL.VERTEX_SHADER)); });
  var badShader = compile(GL.FRAGMENT_SHADER, 'void main() { gl_FragColor = undefined_call(); }');
  var unlinkable = compile(GL.FRAGMENT_SHADER,
    'precision mediump float; varying vec3 never_written; void main() { gl_FragColor = vec4(never_written, 1.0); }');
  var badProgram = gl.createProgram();
  gl.attachShader(badProgram, vs);
  gl.attachShader(badProgram, unlinkable);
  gl.linkProgram(badProgram);
  record('compile error status', function () { return gl.getShaderParameter(badShader, GL.COMPILE_STATUS); });
  record('getShaderInfoLog of a compile error is not empty', function () { return gl.getShaderInfoLog(badShader).length > 0; });
  record('getShaderInfoLog of a good shader is empty', function () { return gl.getShaderInfoLog(fs) === ''; });
  record('link error status', function () { return gl.getProgramParameter(badProgram, GL.LINK_STATUS); });
  record('getProgramInfoLog of a link error is not empty', function () { return gl.getProgramInfoLog(badProgram).length > 0; });
  record('getProgramInfoLog of a good program is empty', function () { return gl.getProgramInfoLog(prog) === ''; });
  gl.cullFace(0);
  record('getShaderInfoLog keeps a pending error', function () { return typeof gl.getShaderInfoLog(fs); });
  gl.cullFace(0);
  record('getAttachedShaders keeps a pending error', function () { return shaderList(gl.getAttachedShaders(prog), objects); });

  // ---- Active attributes and uniforms --------------------------------------
  record('getProgramParameter ACTIVE_ATTRIBUTES count', function () { return gl.getProgramParameter(prog, Q.ACTIVE_ATTRIBUTES); });
  var attributeCount = gl.getProgramParameter(prog, Q.ACTIVE_ATTRIBUTES);
  for (var a = 0; a < attributeCount; ++a) {
    var info = gl.getActiveAttrib(prog, a);
    if (info) record('getActiveAttrib ' + info.name, function () { return gl.getActiveAttrib(prog, a); });
  }
  var uniformCount = gl.getProgramParameter(prog, Q.ACTIVE_UNIFORMS);
  for (var u = 0; u < uniformCount; ++u) {
    var uinfo = gl.getActiveUniform(prog, u);
    if (uinfo) record('getActiveUniform ' + uinfo.name, function () { return gl.getActiveUniform(prog, u); });
  }
  record('getActiveAttrib -1', function () { return gl.getActiveAttrib(prog, -1); });
  record('getActiveUniform -1', function () { return gl.getActiveUniform(prog, -1); });
  record('getActiveAttrib past the end', function () { return gl.getActiveAttrib(prog, attributeCount); });
  record('getActiveUniform past the end', function () { return gl.getActiveUniform(prog, uniformCount); });

  // ---- Uniform values ------------------------------------------------------
  QUERY_UNIFORM_READS.forEach(function (name) {
    record('getUniform ' + name, function () { return gl.getUniform(prog, loc(name)); });
  });
  record('getUniformLocation past an array', function () { return gl.getUniformLocation(prog, 'u2[4]'); });

  // ---- Attached shaders ----------------------------------------------------
  record('getAttachedShaders', function () { return shaderList(gl.getAttachedShaders(prog), objects); });
  var vs2 = compile(GL.VERTEX_SHADER, 'void main() { gl_Position = vec4(0.0); }');
  var fs2 = compile(GL.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(1.0); }');
  var prog2 = gl.createProgram();
  gl.attachShader(prog2, vs2);
  gl.attachShader(prog2, fs2);
  var shaders2 = { vs2: vs2, fs2: fs2 };
  gl.deleteShader(fs2);
  record('getAttachedShaders after deleteShader', function () { return shaderList(gl.getAttachedShaders(prog2), shaders2); });
  gl.detachShader(prog2, vs2);
  record('getAttachedShaders after detachShader', function () { return shaderList(gl.getAttachedShaders(prog2), shaders2); });

  // ---- Deleted programs and shaders ----------------------------------------
  gl.linkProgram(prog2);
  var fLocation = loc('uf');
  gl.deleteShader(vs2);
  record('getShaderParameter of a deleted shader', function () { return gl.getShaderParameter(vs2, GL.COMPILE_STATUS); });
  record('getShaderInfoLog of a deleted shader', function () { return gl.getShaderInfoLog(vs2); });
  record('getShaderSource of a deleted shader', function () { return gl.getShaderSource(vs2); });
  gl.deleteProgram(prog2);
  record('getProgramParameter of a deleted program', function () { return gl.getProgramParameter(prog2, GL.LINK_STATUS); });
  record('getProgramInfoLog of a deleted program', function () { return gl.getProgramInfoLog(prog2); });
  record('getAttachedShaders of a deleted program', function () { return gl.getAttachedShaders(prog2); });
  record('getActiveAttrib of a deleted program', function () { return gl.getActiveAttrib(prog2, 0); });
  record('getActiveUniform of a deleted program', function () { return gl.getActiveUniform(prog2, 0); });
  var doomed = gl.createProgram();
  gl.attachShader(doomed, vs);
  gl.attachShader(doomed, fs);
  QUERY_ATTRIBUTES.forEach(function (a) { gl.bindAttribLocation(doomed, a[1], a[0]); });
  gl.linkProgram(doomed);
  var doomedLocation = gl.getUniformLocation(doomed, 'uf');
  gl.deleteProgram(doomed);
  record('getUniform of a deleted program', function () { return gl.getUniform(doomed, doomedLocation); });
  record('getUniform of a live program after another is deleted', function () { return gl.getUniform(prog, fLocation); });

  // ---- Precision formats ---------------------------------------------------
  [['VERTEX', GL.VERTEX_SHADER], ['FRAGMENT', GL.FRAGMENT_SHADER]].forEach(function (shader) {
    ['LOW_FLOAT', 'MEDIUM_FLOAT', 'HIGH_FLOAT', 'LOW_INT', 'MEDIUM_INT', 'HIGH_INT'].forEach(function (p, i) {
      record('getShaderPrecisionFormat ' + shader[0] + ' ' + p, function () {
        return gl.getShaderPrecisionFormat(shader[1], 0x8DF0 + i); });
    });
  });

  // ---- Texture, buffer, renderbuffer and attachment parameters ------------
  [['MIN_FILTER', GL.TEXTURE_MIN_FILTER], ['MAG_FILTER', GL.TEXTURE_MAG_FILTER], ['WRAP_S', GL.TEXTURE_WRAP_S],
   ['WRAP_T', GL.TEXTURE_WRAP_T]].forEach(function (p) {
    record('getTexParameter 2D ' + p[0], function () { return gl.getTexParameter(GL.TEXTURE_2D, p[1]); });
    record('getTexParameter CUBE_MAP ' + p[0], function () { return gl.getTexParameter(GL.TEXTURE_CUBE_MAP, p[1]); });
  });
  record('getTexParameter unknown pname', function () { return gl.getTexParameter(GL.TEXTURE_2D, 0x1234); });

  record('getBufferParameter ARRAY_BUFFER SIZE', function () { return gl.getBufferParameter(GL.ARRAY_BUFFER, GL.BUFFER_SIZE); });
  record('getBufferParameter ARRAY_BUFFER USAGE', function () { return gl.getBufferParameter(GL.ARRAY_BUFFER, Q.BUFFER_USAGE); });
  record('getBufferParameter ELEMENT_ARRAY_BUFFER SIZE', function () {
    return gl.getBufferParameter(GL.ELEMENT_ARRAY_BUFFER, GL.BUFFER_SIZE); });
  record('getBufferParameter ELEMENT_ARRAY_BUFFER USAGE', function () {
    return gl.getBufferParameter(GL.ELEMENT_ARRAY_BUFFER, Q.BUFFER_USAGE); });
  record('getBufferParameter unknown pname', function () { return gl.getBufferParameter(GL.ARRAY_BUFFER, 0x1234); });

  [['WIDTH', Q.RENDERBUFFER_WIDTH], ['HEIGHT', Q.RENDERBUFFER_HEIGHT],
   ['INTERNAL_FORMAT', Q.RENDERBUFFER_INTERNAL_FORMAT]].forEach(function (p) {
    record('getRenderbufferParameter RGBA4 ' + p[0], function () { return gl.getRenderbufferParameter(GL.RENDERBUFFER, p[1]); });
  });
  record('getRenderbufferParameter unknown pname', function () { return gl.getRenderbufferParameter(GL.RENDERBUFFER, 0x1234); });
  gl.bindRenderbuffer(GL.RENDERBUFFER, target.renderbuffer);
  record('getRenderbufferParameter DEPTH_STENCIL WIDTH', function () {
    return gl.getRenderbufferParameter(GL.RENDERBUFFER, Q.RENDERBUFFER_WIDTH); });
  record('getRenderbufferParameter DEPTH_STENCIL INTERNAL_FORMAT', function () {
    return gl.getRenderbufferParameter(GL.RENDERBUFFER, Q.RENDERBUFFER_INTERNAL_FORMAT); });

  gl.bindFramebuffer(GL.FRAMEBUFFER, target.framebuffer);
  [['COLOR_ATTACHMENT0', GL.COLOR_ATTACHMENT0], ['DEPTH_STENCIL_ATTACHMENT', GL.DEPTH_STENCIL_ATTACHMENT]].forEach(function (at) {
    [['OBJECT_TYPE', Q.OBJECT_TYPE], ['OBJECT_NAME', Q.OBJECT_NAME], ['TEXTURE_LEVEL', Q.TEXTURE_LEVEL],
     ['CUBE_MAP_FACE', Q.CUBE_MAP_FACE]].forEach(function (p) {
      record('getFramebufferAttachmentParameter ' + at[0] + ' ' + p[0], function () {
        var v = gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, at[1], p[1]);
        return p[0] === 'OBJECT_NAME' ? identity(v, objects) : v; });
    });
  });
  gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.RENDERBUFFER, colourRenderbuffer);
  record('getFramebufferAttachmentParameter renderbuffer OBJECT_NAME', function () {
    return identity(gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, Q.OBJECT_NAME), objects); });
  record('getFramebufferAttachmentParameter renderbuffer TEXTURE_LEVEL', function () {
    return gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, Q.TEXTURE_LEVEL); });
  gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.RENDERBUFFER, null);
  record('getFramebufferAttachmentParameter nothing attached OBJECT_TYPE', function () {
    return gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, Q.OBJECT_TYPE); });
  record('getFramebufferAttachmentParameter nothing attached OBJECT_NAME', function () {
    return gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, Q.OBJECT_NAME); });
  record('getFramebufferAttachmentParameter unknown pname', function () {
    return gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.DEPTH_STENCIL_ATTACHMENT, 0x8CD4); });
  gl.bindFramebuffer(GL.FRAMEBUFFER, null);
  record('getParameter FRAMEBUFFER_BINDING after binding null', function () {
    return identity(gl.getParameter(Q.FRAMEBUFFER_BINDING), objects); });
  record('getFramebufferAttachmentParameter of the default framebuffer', function () {
    return gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, Q.OBJECT_TYPE); });

  // The program in use stays current after deleteProgram.
  gl.deleteProgram(prog);
  record('getParameter CURRENT_PROGRAM after deleting it in use', function () {
    return identity(gl.getParameter(Q.CURRENT_PROGRAM), objects); });
  gl.useProgram(null);

  // ---- Extensions ----------------------------------------------------------
  var extensions = gl.getSupportedExtensions();
  ['WEBGL_compressed_texture_s3tc', 'WEBGL_compressed_texture_etc1'].forEach(function (name) {
    record('getSupportedExtensions has ' + name, function () { return extensions.indexOf(name) >= 0; });
  });
  // Ours keeps GL's "GL_" prefix: the same extensions under either name.
  ['OES_standard_derivatives', 'OES_element_index_uint', 'OES_texture_float', 'EXT_texture_filter_anisotropic',
   'EXT_blend_minmax'].forEach(function (name) {
    record('getSupportedExtensions has ' + name + ' by either name', function () {
      return extensions.indexOf(name) >= 0 || extensions.indexOf('GL_' + name) >= 0; });
  });
  record('getSupportedExtensions names as GL gives them', function () {
    return extensions.some(function (e) { return e.indexOf('GL_') === 0; }); });
  results['extension list'] = extensions.slice().sort().join(' ');
  return JSON.stringify(results);
}
true;
