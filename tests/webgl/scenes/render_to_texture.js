// Draws into a 32 x 32 texture through its own framebuffer, then samples
// that texture (linear, scaled up) into the 64 x 64 target, and copies part
// of the target back into a texture with copyTexSubImage2D.
scene('render_to_texture', function (gl) {
  var inner = makeTarget(gl, 32, 32);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.LINEAR);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.LINEAR);
  var flat = makeProgram(gl,
    'attribute vec2 pos; attribute vec3 colour; varying vec3 v;' +
    'void main() { v = colour; gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; varying vec3 v; void main() { gl_FragColor = vec4(v, 1.0); }',
    ['pos', 'colour']);
  gl.useProgram(flat);
  var tri = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([
    -0.9, -0.9, 1, 0, 0,  0.9, -0.5, 0, 1, 0,  -0.2, 0.9, 0, 0, 1]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 20, 0);
  gl.vertexAttribPointer(1, 3, GL.FLOAT, false, 20, 8);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  gl.drawArrays(GL.TRIANGLES, 0, 3);
  gl.disableVertexAttribArray(1);

  var outer = makeTarget(gl, 64, 64);
  gl.clearColor(0.05, 0.05, 0.05, 1);
  gl.clear(GL.COLOR_BUFFER_BIT);
  gl.activeTexture(GL.TEXTURE0);
  gl.bindTexture(GL.TEXTURE_2D, inner.texture);
  var textured = makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']);
  drawTexturedQuad(gl, textured, -1, -1, 0.5, 0.5);

  // A copy of the target's lower-left corner into a fresh texture, drawn top-right.
  var copy = makePatternTexture(gl, 16, 16, GL.NEAREST, function () { return [0, 0, 0, 255]; });
  gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 2, 2, 8, 12, 12, 12);
  drawTexturedQuad(gl, textured, 0.5, 0.5, 1, 1);
  gl.deleteFramebuffer(inner.framebuffer);
  gl.deleteTexture(inner.texture);
});
