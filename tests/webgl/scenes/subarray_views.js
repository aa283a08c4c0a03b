// Views with a non-zero byteOffset into a larger buffer given to every call
// that takes one: bufferData, bufferSubData, texImage2D, texSubImage2D,
// uniform arrays and readPixels.
scene('subarray_views', function (gl) {
  makeTarget(gl, 64, 64);
  var p = makeProgram(gl,
    'attribute vec2 pos; attribute vec2 uv; varying vec2 v_uv;' +
    'void main() { v_uv = uv; gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; uniform sampler2D tex; uniform vec4 mul[2]; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(tex, v_uv) * mul[0] + mul[1]; }',
    ['pos', 'uv']);
  gl.useProgram(p);
  var floats = new Float32Array(64);
  for (var i = 0; i < 64; ++i) floats[i] = 100 + i; // junk around the real values
  floats.set([-1, -1, 0, 0,  0.8, -1, 1, 0,  -1, 0.8, 0, 1,  0.8, 0.8, 1, 1], 5);
  var b = gl.createBuffer();
  gl.bindBuffer(GL.ARRAY_BUFFER, b);
  gl.bufferData(GL.ARRAY_BUFFER, floats.subarray(5, 21), GL.STATIC_DRAW);
  // Move the top two corners with bufferSubData from another offset view.
  floats.set([-0.7, 0.9, 0, 1,  0.9, 0.6, 1, 1], 40);
  gl.bufferSubData(GL.ARRAY_BUFFER, 32, floats.subarray(40, 48));
  gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0);
  gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);

  var bytes = new Uint8Array(200);
  for (i = 0; i < bytes.length; ++i) bytes[i] = (i * 53 + 11) & 255;
  var t = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, t);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(bytes.buffer, 3, 64), 4);
  gl.texSubImage2D(GL.TEXTURE_2D, 0, 1, 1, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, bytes.subarray(101, 117), 1);
  gl.uniform1i(gl.getUniformLocation(p, 'tex'), 0);
  var muls = new Float32Array([9, 9, 1, 0.5, 1, 0.75, 0, 0, 0.1, 0.2, 9, 9]);
  gl.uniform4fv(gl.getUniformLocation(p, 'mul'), muls.subarray(2, 10));
  gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);

  var into = new Uint8Array(40);
  gl.readPixels(12, 12, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, into.subarray(7, 23));
  return { extra: into };
});
