// A script binds a framebuffer of its own, draws into it and deletes it while
// it is bound: drawing goes back to the default framebuffer (the page's
// canvas there, the view here), where a scissored clear and a triangle land.
scene('delete_bound_framebuffer', function (gl) {
  gl.bindFramebuffer(GL.FRAMEBUFFER, null);
  gl.viewport(0, 0, 32, 32);
  gl.clearColor(0, 0, 1, 1);
  gl.clear(GL.COLOR_BUFFER_BIT);

  var own = makeTarget(gl, 16, 16);
  gl.clearColor(1, 0, 0, 1);
  gl.clear(GL.COLOR_BUFFER_BIT);
  gl.deleteFramebuffer(own.framebuffer);
  gl.deleteTexture(own.texture);

  gl.viewport(0, 0, 32, 32);
  gl.enable(GL.SCISSOR_TEST);
  gl.scissor(4, 4, 24, 12);
  gl.clearColor(0, 1, 0, 1);
  gl.clear(GL.COLOR_BUFFER_BIT);
  gl.disable(GL.SCISSOR_TEST);

  var flat = makeProgram(gl,
    'attribute vec2 pos; attribute vec3 colour; varying vec3 v;' +
    'void main() { v = colour; gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; varying vec3 v; void main() { gl_FragColor = vec4(v, 1.0); }',
    ['pos', 'colour']);
  gl.useProgram(flat);
  var tri = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([
    -0.8, -0.2, 1, 1, 0,  0.8, 0.1, 0, 1, 1,  0.0, 0.9, 1, 0, 1]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 20, 0);
  gl.vertexAttribPointer(1, 3, GL.FLOAT, false, 20, 8);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  gl.drawArrays(GL.TRIANGLES, 0, 3);
  gl.disableVertexAttribArray(1);
  gl.deleteBuffer(tri);
  return { width: 32, height: 32 };
});
