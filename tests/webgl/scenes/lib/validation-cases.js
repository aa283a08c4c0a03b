// WebGL error codes for calls that must be refused (or accepted), run in our
// runtime and in Chromium. Each case gets fresh objects from validationSetup
// and reports "<value> <code>" (value only when it returns one) or the name
// of the exception it threw.
function validationSetup(gl) {
  var o = {};
  o.program = makeProgram(gl, 'attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',
    'precision mediump float; uniform vec4 u[2]; uniform mat2 m; uniform float f;' +
    'void main() { gl_FragColor = u[0] + u[1] + vec4(m[0], m[1]) + vec4(f); }', ['pos']);
  gl.useProgram(o.program);
  o.u = gl.getUniformLocation(o.program, 'u');
  o.m = gl.getUniformLocation(o.program, 'm');
  o.f = gl.getUniformLocation(o.program, 'f');
  o.buffer = makeBuffer(gl, GL.ARRAY_BUFFER, 64);
  o.elements = makeBuffer(gl, GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 3]));
  o.texture = makePatternTexture(gl, 4, 4, GL.NEAREST, function () { return [1, 2, 3, 4]; });
  o.npot = makePatternTexture(gl, 3, 5, GL.NEAREST, function () { return [1, 2, 3, 4]; });
  o.target = makeTarget(gl, 8, 8);
  o.renderbuffer = gl.createRenderbuffer();
  while (gl.getError() !== 0) {}
  return o;
}

var VALIDATION_CASES = [
  ['enable TEXTURE_2D', function (gl) { gl.enable(GL.TEXTURE_2D); }],
  ['activeTexture TEXTURE0+40', function (gl) { gl.activeTexture(GL.TEXTURE0 + 40); }],
  ['blendFunc constant colour with constant alpha', function (gl) { gl.blendFunc(GL.CONSTANT_COLOR, GL.CONSTANT_ALPHA); }],
  ['blendFunc src alpha', function (gl) { gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA); }],
  ['depthRange reversed', function (gl) { gl.depthRange(1, 0); }],
  ['depthRange empty', function (gl) { gl.depthRange(0.5, 0.5); }],
  ['lineWidth 0', function (gl) { gl.lineWidth(0); }],
  ['framebufferTexture2D level 1', function (gl, o) {
    gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, o.target.texture, 1); }],
  ['bindFramebuffer RENDERBUFFER target', function (gl) { gl.bindFramebuffer(GL.RENDERBUFFER, null); }],
  ['checkFramebufferStatus 0', function (gl) { return gl.checkFramebufferStatus(0); }],
  ['renderbufferStorage DEPTH_STENCIL then complete', function (gl, o) {
    gl.bindRenderbuffer(GL.RENDERBUFFER, o.renderbuffer);
    gl.renderbufferStorage(GL.RENDERBUFFER, GL.DEPTH_STENCIL, 8, 8);
    gl.framebufferRenderbuffer(GL.FRAMEBUFFER, GL.DEPTH_STENCIL_ATTACHMENT, GL.RENDERBUFFER, o.renderbuffer);
    return gl.checkFramebufferStatus(GL.FRAMEBUFFER); }],
  ['pixelStorei unknown pname', function (gl) { gl.pixelStorei(0x9242, 0); }],
  ['pixelStorei UNPACK_ALIGNMENT 3', function (gl) { gl.pixelStorei(GL.UNPACK_ALIGNMENT, 3); }],
  ['readPixels LUMINANCE', function (gl) {
    gl.readPixels(0, 0, 1, 1, GL.LUMINANCE, GL.UNSIGNED_BYTE, new Uint8Array(4)); }],
  ['readPixels short view', function (gl) {
    gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4)); }],
  ['readPixels x 2^31-1', function (gl) {
    gl.readPixels(2147483647, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4)); }],
  ['readPixels y 2^31-1', function (gl) {
    gl.readPixels(0, 2147483647, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4)); }],
  ['readPixels ending at 2^31-1 leaves the view', function (gl) {
    var px = new Uint8Array(4); px.fill(7);
    gl.readPixels(2147483646, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px);
    return px.join(); }],
  ['readPixels partly outside leaves the outside pixels', function (gl) {
    gl.clearColor(1, 0, 0, 1); gl.clear(GL.COLOR_BUFFER_BIT);
    gl.pixelStorei(GL.PACK_ALIGNMENT, 4);
    var px = new Uint8Array(3 * 3 * 4); px.fill(7);
    gl.readPixels(6, -1, 3, 3, GL.RGBA, GL.UNSIGNED_BYTE, px);
    return px.join(); }],
  ['readPixels null view', function (gl) { gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, null); }],
  ['copyTexImage2D RGB565', function (gl) { gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGB565, 0, 0, 2, 2, 0); }],
  ['texParameteri unknown pname', function (gl) { gl.texParameteri(GL.TEXTURE_2D, 0x1234, GL.NEAREST); }],
  ['texImage2D one byte short', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(15), 4); }],
  ['texImage2D RGB 3x3 alignment 4 with 27 bytes', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 3, 3, 0, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(27), 4); }],
  ['texImage2D negative width', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, -1, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(16), 4); }],
  ['texImage2D 2^29 wide', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1 << 29, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(1), 4); }],
  ['texImage2D internal format differs', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGB, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(16), 4); }],
  ['texSubImage2D outside the level', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texSubImage2D(GL.TEXTURE_2D, 0, 3, 3, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(16), 4); }],
  // Sub-image rectangles are checked against each level's size in 64 bits:
  // GL's own 32-bit sums wrap past 2^31 - 1.
  ['texSubImage2D xoffset 2^31-1', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texSubImage2D(GL.TEXTURE_2D, 0, 2147483647, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4); }],
  ['texSubImage2D yoffset 2^31-1', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 2147483647, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4); }],
  ['texSubImage2D negative xoffset', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texSubImage2D(GL.TEXTURE_2D, 0, -1, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4); }],
  ['texSubImage2D level 1 never defined', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.texSubImage2D(GL.TEXTURE_2D, 1, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4); }],
  ['texSubImage2D level 1 after generateMipmap', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture); gl.generateMipmap(GL.TEXTURE_2D);
    gl.texSubImage2D(GL.TEXTURE_2D, 1, 1, 1, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4);
    var e = gl.getError();
    gl.texSubImage2D(GL.TEXTURE_2D, 1, 1, 1, 2, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(8), 4);
    return e; }],
  ['texSubImage2D with no texture bound', function (gl) {
    gl.bindTexture(GL.TEXTURE_2D, null);
    gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4); }],
  ['texSubImage2D cube face of another size', function (gl) {
    var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_CUBE_MAP, t);
    gl.texImage2D(GL.TEXTURE_CUBE_MAP + 1, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 4);
    gl.texImage2D(GL.TEXTURE_CUBE_MAP + 2, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 4);
    gl.texSubImage2D(GL.TEXTURE_CUBE_MAP + 1, 0, 3, 3, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4);
    var e = gl.getError();
    gl.texSubImage2D(GL.TEXTURE_CUBE_MAP + 2, 0, 3, 3, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4), 4);
    return e; }],
  ['compressedTexSubImage2D xoffset near 2^31', function (gl) {
    if (gl.getExtension) gl.getExtension('WEBGL_compressed_texture_s3tc');
    var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);
    gl.compressedTexImage2D(GL.TEXTURE_2D, 0, GL.COMPRESSED_RGB_S3TC_DXT1, 4, 4, 0, new Uint8Array(8));
    var e = gl.getError();
    gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 2147483644, 0, 4, 4, GL.COMPRESSED_RGB_S3TC_DXT1, 8, new Uint8Array(8));
    return e; }],
  ['compressedTexSubImage2D yoffset near 2^31', function (gl) {
    if (gl.getExtension) gl.getExtension('WEBGL_compressed_texture_s3tc');
    var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);
    gl.compressedTexImage2D(GL.TEXTURE_2D, 0, GL.COMPRESSED_RGB_S3TC_DXT1, 4, 4, 0, new Uint8Array(8));
    gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 0, 2147483644, 4, 4, GL.COMPRESSED_RGB_S3TC_DXT1, 8, new Uint8Array(8)); }],
  ['copyTexSubImage2D xoffset 2^31-1', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 2147483647, 0, 0, 0, 1, 1); }],
  ['copyTexSubImage2D yoffset 2^31-1', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 0, 2147483647, 0, 0, 1, 1); }],
  ['copyTexSubImage2D outside the level', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 3, 0, 0, 0, 2, 1); }],
  ['copyTexImage2D defines the level copyTexSubImage2D checks', function (gl) {
    var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);
    gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 0, 0, 2, 2, 0);
    gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 1, 1, 0, 0, 1, 1);
    var e = gl.getError();
    gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 1, 1, 0, 0, 2, 1);
    return e; }],
  ['copyTexSubImage2D source x 2^31-1', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 2147483647, 0, 1, 1); }],
  ['copyTexImage2D source y 2^31-1', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.texture);
    gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 0, 2147483647, 1, 1, 0); }],
  ['generateMipmap non-power-of-two', function (gl, o) {
    gl.bindTexture(GL.TEXTURE_2D, o.npot); gl.generateMipmap(GL.TEXTURE_2D); }],
  ['bufferData bad usage', function (gl) { gl.bufferData(GL.ARRAY_BUFFER, 16, 0x1234); }],
  ['bufferData string size', function (gl) {
    gl.bufferData(GL.ARRAY_BUFFER, 'abc', GL.STATIC_DRAW); return gl.getBufferParameter(GL.ARRAY_BUFFER, GL.BUFFER_SIZE); }],
  ['bufferSubData past the end', function (gl) { gl.bufferSubData(GL.ARRAY_BUFFER, 60, new Float32Array(4)); }],
  ['bufferData with no buffer bound', function (gl) {
    gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.bufferData(GL.ARRAY_BUFFER, 16, GL.STATIC_DRAW); }],
  ['vertexAttribPointer with no buffer bound', function (gl) {
    gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); }],
  ['vertexAttribPointer with no buffer bound at offset 8', function (gl) {
    gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 8); }],
  ['drawArrays from a pointer set with no buffer bound', function (gl) {
    gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
    gl.enableVertexAttribArray(0); gl.drawArrays(GL.TRIANGLES, 0, 3); }],
  ['vertexAttribPointer stride 256', function (gl) { gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 256, 0); }],
  ['vertexAttribPointer misaligned offset', function (gl) { gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 8, 2); }],
  ['vertexAttribPointer size 5', function (gl) { gl.vertexAttribPointer(0, 5, GL.FLOAT, false, 0, 0); }],
  ['vertexAttrib4fv one value', function (gl) { gl.vertexAttrib4fv(1, [1]); }],
  ['uniform4fv three values', function (gl, o) { gl.uniform4fv(o.u, [1, 2, 3]); }],
  ['uniform2fv seven values', function (gl, o) { gl.uniform2fv(o.u, [1, 2, 3, 4, 5, 6, 7]); }],
  ['uniform4fv two vectors', function (gl, o) { gl.uniform4fv(o.u, new Float32Array(8)); }],
  ['uniform1i on a float', function (gl, o) { gl.uniform1i(o.f, 1); }],
  ['uniformMatrix2fv transposed', function (gl, o) { gl.uniformMatrix2fv(o.m, true, [1, 0, 0, 1]); }],
  ['drawArrays past the buffer', function (gl) {
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);
    gl.drawArrays(GL.TRIANGLES, 6, 3); }],
  ['drawArrays within the buffer', function (gl) {
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);
    gl.drawArrays(GL.TRIANGLES, 5, 3); }],
  ['drawArrays with a deleted buffer enabled', function (gl, o) {
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);
    var other = makeBuffer(gl, GL.ARRAY_BUFFER, 64);
    gl.deleteBuffer(o.buffer);
    gl.drawArrays(GL.TRIANGLES, 0, 3); }],
  ['drawElements past the element buffer', function (gl) {
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);
    gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 4); }],
  ['drawElements odd offset', function (gl) {
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);
    gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 1); }],
  ['drawElements UNSIGNED_INT', function (gl) {
    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);
    gl.drawElements(GL.TRIANGLES, 3, 0x1405, 0); }],
  ['colorMask truthiness', function (gl) {
    gl.colorMask(true, 1, 256, 0.5); return gl.getParameter(0x0C23).join(); }],
  ['deleteTexture of a buffer', function (gl, o) { gl.deleteTexture(o.buffer); }],
  ['bindTexture of a buffer', function (gl, o) { gl.bindTexture(GL.TEXTURE_2D, o.buffer); }],
  ['useProgram of a texture', function (gl, o) { gl.useProgram(o.texture); }],
  ['isBuffer of a texture', function (gl, o) { return gl.isBuffer(o.texture); }],
  ['isTexture null', function (gl) { return gl.isTexture(null); }],
  ['deleteTexture null', function (gl) { gl.deleteTexture(null); }],
  ['deleteTexture 42', function (gl) { gl.deleteTexture(42); }],
];

// JSON: { case name: result }.
function runValidation(gl) {
  var results = {};
  VALIDATION_CASES.forEach(function (c) {
    var o = validationSetup(gl);
    var result;
    try {
      var value = c[1](gl, o);
      var code = gl.getError();
      result = (value === undefined ? '' : String(value) + ' ') + code;
    } catch (e) {
      result = e && e.name ? e.name : 'exception';
    }
    results[c[0]] = result;
    while (gl.getError() !== 0) {}
  });
  return JSON.stringify(results);
}
true;
