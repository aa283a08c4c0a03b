// Shaders whose compilation goes deep into the driver's compiler: uniform
// arrays one past the vertex uniform limit (4,096 vectors) read at their last
// element, and an expression of 50,000 terms, which the compiler walks one
// stack frame a term (more than the 8 MiB a process's first thread has).
// Each compiles, and links or says why not; the run does not crash.
var gl = __gl;
var VERTEX_SHADER = 0x8B31, FRAGMENT_SHADER = 0x8B30;
var COMPILE_STATUS = 0x8B81, LINK_STATUS = 0x8B82;

function build(vertexSource) {
  var vs = gl.createShader(VERTEX_SHADER);
  gl.shaderSource(vs, vertexSource);
  gl.compileShader(vs);
  var fs = gl.createShader(FRAGMENT_SHADER);
  gl.shaderSource(fs, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }');
  gl.compileShader(fs);
  var p = gl.createProgram();
  gl.attachShader(p, vs);
  gl.attachShader(p, fs);
  gl.linkProgram(p);
  var result = { compiled: gl.getShaderParameter(vs, COMPILE_STATUS), linked: gl.getProgramParameter(p, LINK_STATUS),
                 log: gl.getProgramInfoLog(p) || '', drawError: 0 };
  if (result.linked) {
    // The software driver compiles its own code for the program at the first draw.
    gl.useProgram(p);
    gl.drawArrays(0, 0, 1);
    gl.finish();
    result.drawError = gl.getError();
    gl.useProgram(null);
  }
  gl.deleteShader(vs);
  gl.deleteShader(fs);
  gl.deleteProgram(p);
  return result;
}

[['bool', 'u[4096] ? 1.0 : 0.0'], ['float', 'u[4096]'], ['vec4', 'u[4096].x'], ['mat4', 'u[4096][3][3]']]
  .forEach(function (c) {
    var r = build('uniform ' + c[0] + ' u[4097]; void main() { gl_Position = vec4(' + c[1] + '); }');
    log(c[0] + '[4097]: compiled ' + r.compiled + ', linked ' + r.linked);
    test.check(r.compiled, c[0] + '[4097] compiles');
    test.check(r.linked || r.log.length > 0, c[0] + '[4097] links or has a link log');
    test.equal(r.drawError, 0, c[0] + '[4097] draw error');
  });

var terms = ['x'];
for (var i = 0; i < 50000; ++i) terms.push('1.0');
var sum = build('void main() { float x = 0.0; gl_Position = vec4(' + terms.join(' + ') + '); }');
test.check(sum.compiled && sum.linked, 'a sum of 50,000 terms compiles and links');
test.equal(sum.drawError, 0, 'sum draw error');
test.finish();
