// Clears under a scissor box, then a stencil mask written by a triangle with
// colour writes off decides which of two full-screen quads shows where.
scene('clear_scissor_stencil', function (gl) {
  makeTarget(gl, 64, 64, { depthStencil: true });
  gl.clearColor(0.2, 0.4, 0.6, 1.0);
  gl.clearStencil(0);
  gl.clear(GL.COLOR_BUFFER_BIT | GL.STENCIL_BUFFER_BIT);
  gl.enable(GL.SCISSOR_TEST);
  gl.scissor(5, 7, 20, 11);
  gl.clearColor(1.0, 0.5, 0.0, 0.5);
  gl.clear(GL.COLOR_BUFFER_BIT);
  gl.scissor(40, 0, 24, 64);
  gl.colorMask(true, false, true, false);
  gl.clearColor(0.0, 1.0, 1.0, 0.0);
  gl.clear(GL.COLOR_BUFFER_BIT);
  gl.colorMask(true, true, true, true);
  gl.disable(GL.SCISSOR_TEST);

  var p = makeProgram(gl, 'attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; uniform vec4 colour; void main() { gl_FragColor = colour; }', ['pos']);
  gl.useProgram(p);
  var colour = gl.getUniformLocation(p, 'colour');
  var triangle = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([-0.9, -0.8, 0.7, -0.6, -0.3, 0.85]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  gl.enable(GL.STENCIL_TEST);
  gl.stencilFunc(GL.ALWAYS, 1, 0xff);
  gl.stencilOp(GL.KEEP, GL.KEEP, GL.REPLACE);
  gl.colorMask(false, false, false, false);
  gl.drawArrays(GL.TRIANGLES, 0, 3);
  gl.colorMask(true, true, true, true);

  var quad = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 0.5, 1, 0.5]));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
  gl.stencilOp(GL.KEEP, GL.KEEP, GL.KEEP);
  gl.stencilFunc(GL.EQUAL, 1, 0xff);
  gl.uniform4f(colour, 1, 0, 0, 1);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
  gl.stencilFunc(GL.NOTEQUAL, 1, 0xff);
  gl.stencilMask(0x0f);
  gl.uniform4f(colour, 0, 0.75, 0, 1);
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
  gl.disable(GL.STENCIL_TEST);
});
