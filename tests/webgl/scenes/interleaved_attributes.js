// One buffer holding positions as floats, colours as normalized bytes and a
// short offset, read through strides and offsets; a constant attribute
// stands in for a disabled array.
scene('interleaved_attributes', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl,
    'attribute vec2 pos; attribute vec4 colour; attribute vec2 nudge; attribute float scale; varying vec4 v;' +
    'void main() { v = colour * scale; gl_Position = vec4(pos + nudge / 64.0, 0.0, 1.0); }',
    'precision mediump float; varying vec4 v; void main() { gl_FragColor = v; }',
    ['pos', 'colour', 'nudge', 'scale']);
  gl.useProgram(p);
  // 16-byte vertex: float x, float y, 4 x ubyte colour, 2 x short nudge.
  var bytes = new ArrayBuffer(16 * 4);
  var f = new Float32Array(bytes), u = new Uint8Array(bytes), s = new Int16Array(bytes);
  var corners = [[-0.8, -0.7], [0.9, -0.9], [-0.6, 0.8], [0.7, 0.6]];
  var colours = [[255, 0, 0, 255], [0, 255, 0, 128], [0, 0, 255, 255], [255, 255, 0, 64]];
  for (var i = 0; i < 4; ++i) {
    f[i * 4] = corners[i][0];
    f[i * 4 + 1] = corners[i][1];
    u.set(colours[i], i * 16 + 8);
    s[i * 8 + 6] = i * 3 - 4;
    s[i * 8 + 7] = 5 - i * 2;
  }
  makeBuffer(gl, GL.ARRAY_BUFFER, bytes);
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0);
  gl.vertexAttribPointer(1, 4, GL.UNSIGNED_BYTE, true, 16, 8);
  gl.vertexAttribPointer(2, 2, GL.SHORT, false, 16, 12);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  gl.enableVertexAttribArray(2);
  gl.vertexAttrib1f(3, 0.75);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
  gl.vertexAttrib1fv(3, new Float32Array([1.0]));
  gl.disableVertexAttribArray(1);
  gl.vertexAttrib4f(1, 0.1, 0.2, 0.9, 1.0);
  gl.drawArrays(GL.TRIANGLES, 1, 3);
});
