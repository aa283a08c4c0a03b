// Every uniform kind: float and int scalars and vectors, arrays set whole and
// element by element, and 2 x 2, 3 x 3 and 4 x 4 matrices.
scene('uniform_arrays_matrices', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl,
    'attribute vec2 pos; uniform mat4 m4; uniform mat3 m3; uniform mat2 m2; varying vec2 v;' +
    'void main() { v = pos * 0.5 + 0.5; vec3 q = m3 * vec3(pos, 1.0);' +
    '  gl_Position = m4 * vec4(m2 * q.xy, 0.0, 1.0); }',
    'precision highp float; uniform vec4 palette[4]; uniform float weights[3]; uniform ivec2 cells;' +
    'uniform vec3 tint; uniform vec2 bias; uniform int pick; uniform ivec3 i3; uniform ivec4 i4; varying vec2 v;' +
    'void main() {' +
    '  int cx = int(v.x * float(cells.x)); int cy = int(v.y * float(cells.y));' +
    '  int k = cx + cy; vec4 c = palette[0];' +
    '  if (k == 1) c = palette[1]; else if (k == 2) c = palette[2]; else if (k >= 3) c = palette[3];' +
    '  float w = weights[0] + weights[1] * v.x + weights[2] * v.y;' +
    '  if (pick == 2) c.rgb *= tint;' +
    '  c.rg += bias * float(i3.x + i3.y + i3.z) / 6.0;' +
    '  c.b *= float(i4.x + i4.y + i4.z + i4.w) / 10.0;' +
    '  gl_FragColor = vec4(c.rgb * w, c.a); }',
    ['pos']);
  gl.useProgram(p);
  var u = function (name) { return gl.getUniformLocation(p, name); };
  gl.uniform4fv(u('palette'), new Float32Array([1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1]));
  gl.uniform4f(u('palette[2]'), 0.5, 0.25, 1, 1);
  gl.uniform4fv(u('palette[3]'), [0.9, 0.8, 0.1, 0.6]);
  gl.uniform1fv(u('weights'), [0.5, 0.3, 0.2]);
  gl.uniform1f(u('weights[1]'), 0.4);
  gl.uniform2iv(u('cells'), new Int32Array([3, 2]));
  gl.uniform3fv(u('tint'), new Float32Array([0.5, 1.0, 0.25]));
  gl.uniform2f(u('bias'), 0.125, -0.0625);
  gl.uniform1i(u('pick'), 2);
  gl.uniform3i(u('i3'), 1, 2, 3);
  gl.uniform4iv(u('i4'), [1, 2, 3, 4]);
  gl.uniformMatrix2fv(u('m2'), false, new Float32Array([0.9, 0.1, -0.1, 0.9]));
  gl.uniformMatrix3fv(u('m3'), false, [1, 0, 0, 0, 1, 0, 0.05, -0.1, 1]);
  gl.uniformMatrix4fv(u('m4'), false, new Float32Array([
    0.95, 0, 0, 0,  0, 0.9, 0, 0,  0, 0, 1, 0,  0.02, 0.03, 0, 1]));
  makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
  // Integer-valued uniforms read back as the script set them.
  var back = gl.getUniform(p, u('cells'));
  return { extra: new Int32Array([back[0], back[1], gl.getUniform(p, u('pick'))]) };
});
