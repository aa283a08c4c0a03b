// Textures that are not uploaded as plain pixels: S3TC blocks (decoded by
// the driver on both sides) and copies of a drawn framebuffer.

function nearestClamped(gl) {
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
  gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
}

// One DXT1 colour block: two RGB565 endpoints, then a byte of 2-bit indices
// per row (texel 0 in the low bits). Only indices 0 and 1 are used, so the
// texels are the endpoints exactly; the endpoints' channels are 0 or full.
function dxt1Block(c0, c1, rows) {
  return [c0 & 255, c0 >> 8, c1 & 255, c1 >> 8].concat(rows);
}

// S3TC textures of 8 x 8 texels: DXT1 on the left, DXT5 (alpha 255 and 0 in
// a checker) on the right; one DXT1 block replaced by compressedTexSubImage2D.
// A GL without S3TC (as apitrace presents it) draws nothing: the comparison
// with Chromium, which has it, then fails.
scene('compressed_textures', function (gl) {
  makeTarget(gl, 64, 64);
  if (gl.getSupportedExtensions().indexOf('WEBGL_compressed_texture_s3tc') < 0) return;
  if (gl.getExtension) gl.getExtension('WEBGL_compressed_texture_s3tc');
  var p = makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']);
  var RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, WHITE = 0xFFFF, BLACK = 0x0000;
  var stripes = [0x00, 0x55, 0x11, 0x44];

  var dxt1 = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, dxt1);
  nearestClamped(gl);
  gl.compressedTexImage2D(GL.TEXTURE_2D, 0, GL.COMPRESSED_RGB_S3TC_DXT1, 8, 8, 0, new Uint8Array(
    dxt1Block(RED, BLUE, stripes).concat(dxt1Block(GREEN, BLACK, stripes),
                                         dxt1Block(WHITE, RED, [0x44, 0x11, 0x55, 0x00]),
                                         dxt1Block(BLUE, GREEN, [0x55, 0x55, 0x00, 0x00]))));
  gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 4, 0, 4, 4, GL.COMPRESSED_RGB_S3TC_DXT1, 8,
                             new Uint8Array(dxt1Block(WHITE, BLUE, [0x11, 0x44, 0x11, 0x44])));
  drawTexturedQuad(gl, p, -1, -1, 0, 1);

  // DXT5: alpha endpoints 255 and 0, 3-bit indices 0 and 1 alternating, then a colour block.
  var alternate = [0x08, 0x82, 0x20, 0x08, 0x82, 0x20];
  function dxt5Block(c0, c1) { return [255, 0].concat(alternate, dxt1Block(c0, c1, stripes)); }
  var dxt5 = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, dxt5);
  nearestClamped(gl);
  gl.compressedTexImage2D(GL.TEXTURE_2D, 0, GL.COMPRESSED_RGBA_S3TC_DXT5, 8, 8, 0, new Uint8Array(
    dxt5Block(WHITE, RED).concat(dxt5Block(GREEN, BLUE), dxt5Block(RED, BLACK), dxt5Block(BLUE, WHITE))));
  drawTexturedQuad(gl, p, 0, -1, 1, 1);
});

// copyTexImage2D (RGBA, RGB, LUMINANCE) and copyTexSubImage2D of a 16 x 16
// framebuffer cleared in four colours, the copies drawn into the quadrants.
scene('copied_textures', function (gl) {
  makeTarget(gl, 16, 16);
  gl.enable(GL.SCISSOR_TEST);
  [[0, 0, 1, 0, 0, 1], [8, 0, 0, 1, 0, 1], [0, 8, 0, 0, 1, 0.5], [8, 8, 1, 1, 1, 1]].forEach(function (q) {
    gl.scissor(q[0], q[1], 8, 8);
    gl.clearColor(q[2], q[3], q[4], q[5]);
    gl.clear(GL.COLOR_BUFFER_BIT);
  });
  gl.disable(GL.SCISSOR_TEST);

  var whole = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, whole);
  nearestClamped(gl);
  gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 0, 0, 16, 16, 0);
  var rgb = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, rgb);
  nearestClamped(gl);
  gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGB, 4, 4, 8, 8, 0);
  var luminance = gl.createTexture();
  gl.bindTexture(GL.TEXTURE_2D, luminance);
  nearestClamped(gl);
  gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.LUMINANCE, 6, 6, 4, 4, 0);
  // A patterned texture with two rectangles copied over it.
  var part = makePatternTexture(gl, 8, 8, GL.NEAREST, function (x, y) { return [x * 32, y * 32, 128, 255]; });
  gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 1, 2, 6, 6, 4, 3);
  gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 5, 0, 0, 14, 3, 2);

  makeTarget(gl, 64, 64);
  var p = makeProgram(gl, TEXTURED_VS, TEXTURED_FS, ['pos', 'uv']);
  [[whole, -1, -1, 0, 0], [part, 0, -1, 1, 0], [rgb, -1, 0, 0, 1], [luminance, 0, 0, 1, 1]].forEach(function (d) {
    gl.bindTexture(GL.TEXTURE_2D, d[0]);
    drawTexturedQuad(gl, p, d[1], d[2], d[3], d[4]);
  });
});
