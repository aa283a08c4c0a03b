// drawElements with unsigned short and unsigned byte indices, a non-zero
// offset into the index buffer and shared vertices.
scene('indexed_draws', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl,
    'attribute vec2 pos; attribute float shade; varying float v;' +
    'void main() { v = shade; gl_PointSize = 3.0; gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; varying float v; void main() { gl_FragColor = vec4(v, 1.0 - v, v * 0.5, 1.0); }',
    ['pos', 'shade']);
  gl.useProgram(p);
  // A 3 x 3 grid of vertices.
  var vertices = [];
  for (var j = 0; j < 3; ++j)
    for (var i = 0; i < 3; ++i) vertices.push(-0.9 + i * 0.85, -0.9 + j * 0.85, (i * 3 + j) / 8);
  makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array(vertices));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 12, 0);
  gl.vertexAttribPointer(1, 1, GL.FLOAT, false, 12, 8);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  makeBuffer(gl, GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 3, 1, 4, 3, 4, 5, 7, 5, 8, 7]));
  gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);
  gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 12);
  makeBuffer(gl, GL.ELEMENT_ARRAY_BUFFER, new Uint8Array([9, 2, 5, 4, 1, 2, 6]));
  gl.drawElements(GL.TRIANGLE_STRIP, 4, GL.UNSIGNED_BYTE, 1);
  gl.drawElements(GL.POINTS, 1, GL.UNSIGNED_BYTE, 6);
});
