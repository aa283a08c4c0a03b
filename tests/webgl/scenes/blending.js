// Overlapping translucent quads under several blend functions, a constant
// blend colour and the subtract equations.
scene('blending', function (gl) {
  makeTarget(gl, 64, 64);
  gl.clearColor(0.1, 0.2, 0.3, 0.4);
  gl.clear(GL.COLOR_BUFFER_BIT);
  var p = makeProgram(gl, 'attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; uniform vec4 colour; void main() { gl_FragColor = colour; }', ['pos']);
  gl.useProgram(p);
  var colour = gl.getUniformLocation(p, 'colour');
  var b = gl.createBuffer();
  gl.bindBuffer(GL.ARRAY_BUFFER, b);
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  function quad(x0, y0, x1, y1, c) {
    gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([x0, y0, x1, y0, x0, y1, x1, y1]), GL.DYNAMIC_DRAW);
    gl.uniform4f(colour, c[0], c[1], c[2], c[3]);
    gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
  }
  gl.enable(GL.BLEND);
  gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);
  quad(-1, -1, 0.2, 0.2, [1, 0, 0, 0.5]);
  quad(-0.5, -0.5, 0.6, 0.6, [0, 1, 0, 0.3]);
  gl.blendFunc(GL.ONE, GL.ONE);
  quad(0, -1, 1, 0, [0.25, 0.25, 0.5, 0.25]);
  gl.blendFuncSeparate(GL.DST_COLOR, GL.ZERO, GL.ONE, GL.ONE_MINUS_SRC_ALPHA);
  quad(-1, 0.3, 0, 1, [0.5, 1, 0.25, 0.7]);
  gl.blendColor(0.2, 0.4, 0.6, 0.8);
  gl.blendFunc(GL.CONSTANT_COLOR, GL.ONE_MINUS_SRC_COLOR);
  quad(0.1, 0.1, 0.9, 0.9, [0.9, 0.3, 0.1, 1]);
  gl.blendEquation(GL.FUNC_REVERSE_SUBTRACT);
  gl.blendFunc(GL.ONE, GL.ONE);
  quad(0.4, -0.9, 0.9, 0.3, [0.1, 0.2, 0.05, 0.1]);
  gl.blendEquationSeparate(GL.FUNC_SUBTRACT, GL.FUNC_ADD);
  quad(-0.8, -0.2, -0.1, 0.9, [0.3, 0.1, 0.2, 0.3]);
  gl.disable(GL.BLEND);
  gl.blendEquation(GL.FUNC_ADD);
});
