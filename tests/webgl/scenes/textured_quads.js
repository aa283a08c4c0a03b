// A 5 x 3 texture stretched over quads with nearest and with linear
// filtering, one of them only partly on screen, and a 1 x 1 texture.
function texturePattern(x, y) { return [x * 60, y * 120, (x + y) % 2 ? 255 : 30, 200 + x * 10]; }

scene('textured_nearest', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']);
  makePatternTexture(gl, 5, 3, GL.NEAREST, texturePattern);
  drawTexturedQuad(gl, p, -1, -1, 0.6, 0.7);
  makePatternTexture(gl, 1, 1, GL.NEAREST, function () { return [9, 99, 199, 255]; });
  drawTexturedQuad(gl, p, 0.5, 0.5, 1.3, 1.2);
});

scene('textured_linear', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']);
  makePatternTexture(gl, 5, 3, GL.LINEAR, texturePattern);
  drawTexturedQuad(gl, p, -0.9, -1, 1, 0.8);
  // Repeat wrap with coordinates past 1 (WebGL allows it on power-of-two sizes only).
  makePatternTexture(gl, 4, 2, GL.LINEAR, texturePattern);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.REPEAT);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.REPEAT);
  var b = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([
    -1, 0.5, -0.5, -0.25,  0, 0.5, 2.5, -0.25,  -1, 1, -0.5, 1.75,  0, 1, 2.5, 1.75]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0);
  gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);
  gl.enableVertexAttribArray(1);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
});

// The same bytes uploaded twice, the second time with FLIP_Y: the script's
// array must come through the first upload unchanged.
scene('unpack_flip_y', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']);
  var px = new Uint8Array(3 * 4 * 3);
  for (var i = 0; i < px.length; ++i) px[i] = (i * 37) & 255;
  var t = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
  gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, true);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 3, 4, 0, GL.RGB, GL.UNSIGNED_BYTE, px, 1);
  drawTexturedQuad(gl, p, -1, -1, 0, 1);
  gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, false);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 3, 4, 0, GL.RGB, GL.UNSIGNED_BYTE, px, 1);
  drawTexturedQuad(gl, p, 0, -1, 1, 1);
});
