// readPixels of odd-sized regions at pack alignments 1 and 8, partly outside
// the framebuffer, and the read bytes uploaded again as a texture.
scene('read_pixels', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl,
    'attribute vec2 pos; varying vec2 v; void main() { v = pos; gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; varying vec2 v; void main() { gl_FragColor = vec4(v * 0.5 + 0.5, 0.3, 1.0); }',
    ['pos']);
  gl.useProgram(p);
  makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);

  gl.pixelStorei(GL.PACK_ALIGNMENT, 1);
  var a = new Uint8Array(3 * 5 * 4);
  gl.readPixels(10, 20, 3, 5, GL.RGBA, GL.UNSIGNED_BYTE, a);
  gl.pixelStorei(GL.PACK_ALIGNMENT, 8);
  var b = new Uint8Array(3 * 4 * 4 + 4 * 3 + 12); // rows padded to 16 bytes, the tail untouched
  b.fill(7);
  gl.readPixels(30, 40, 3, 4, GL.RGBA, GL.UNSIGNED_BYTE, b);
  // Upload the first read as a 3 x 5 texture and draw it over the left half.
  gl.disableVertexAttribArray(0);
  var t = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 3, 5, 0, GL.RGBA, GL.UNSIGNED_BYTE, a, 0);
  drawTexturedQuad(gl, makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']), -1, -1, 0, 1);
  var extra = new Uint8Array(a.length + b.length);
  extra.set(a);
  extra.set(b, a.length);
  return { extra: extra };
});
