// Draws the skeletal-animation middleware's render data the way a game's
// renderer does, for bundles and native tests to share: the two shared GL
// buffers are bound by their raw names through `_flushCommands` records, and
// each segment of a node's material record is one drawElements with its
// texture and blend factors. Records are encoded by batchingGL
// (tests/webgl/scenes/lib/batch-encoder.js) over the record table of
// batch-decoder.js: load both first.
//
//   var renderer = new MiddlewareRenderer(__gl);
//   renderer.setTexture(1, glTexture);           // by the scripts' texture index
//   middleware.MiddlewareManager.getInstance().update(dt);
//   renderer.draw(node.getMaterialData());       // after every update
//
// Positions are taken as clip-space coordinates; colours multiply the
// texture (the vertex colour bytes are normalised).
function MiddlewareRenderer(gl) {
  var ARRAY_BUFFER = 0x8892, ELEMENT_ARRAY_BUFFER = 0x8893, FLOAT = 0x1406, UNSIGNED_BYTE = 0x1401;
  var UNSIGNED_SHORT = 0x1403, TRIANGLES = 4, BLEND = 0x0BE2, TEXTURE_2D = 0x0DE1, TEXTURE0 = 0x84C0;
  var VERTEX_BYTES = 20;

  var batch = batchingGL(gl, function (o) { return typeof o === 'number' ? o : o._id; },
                         function (commands, count) { gl._flushCommands(count, commands, 0); });
  var bgl = batch.gl;
  var textures = {};

  var program = gl.createProgram();
  [[0x8B31, 'attribute vec2 a_position; attribute vec2 a_uv; attribute vec4 a_color;' +
            'varying vec2 v_uv; varying vec4 v_color;' +
            'void main() { v_uv = a_uv; v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }'],
   [0x8B30, 'precision mediump float; uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_color;' +
            'void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color; }']].forEach(function (pair) {
    var shader = gl.createShader(pair[0]);
    gl.shaderSource(shader, pair[1]);
    gl.compileShader(shader);
    gl.attachShader(program, shader);
    gl.deleteShader(shader);
  });
  ['a_position', 'a_uv', 'a_color'].forEach(function (name, i) { gl.bindAttribLocation(program, i, name); });
  gl.linkProgram(program);

  this.program = program;
  this.setTexture = function (index, texture) { textures[index] = texture; };

  // record: a node's material record (Uint32Array); manager: the one whose
  // buffers the record refers to (the singleton by default). Returns the
  // number of segments drawn.
  this.draw = function (record, manager) {
    manager = manager || middleware.MiddlewareManager.getInstance();
    var count = record[0];
    if (count === 0) return 0;
    bgl.useProgram(program);
    bgl.bindBuffer(ARRAY_BUFFER, manager.getGLVBID());
    bgl.bindBuffer(ELEMENT_ARRAY_BUFFER, manager.getGLIBID());
    bgl.enableVertexAttribArray(0);
    bgl.enableVertexAttribArray(1);
    bgl.enableVertexAttribArray(2);
    bgl.vertexAttribPointer(0, 2, FLOAT, false, VERTEX_BYTES, 0);
    bgl.vertexAttribPointer(1, 2, FLOAT, false, VERTEX_BYTES, 8);
    bgl.vertexAttribPointer(2, 4, UNSIGNED_BYTE, true, VERTEX_BYTES, 16);
    bgl.enable(BLEND);
    bgl.activeTexture(TEXTURE0);
    var offset = record[1];
    for (var k = 0; k < count; ++k) {
      var at = 2 + 4 * k;
      bgl.bindTexture(TEXTURE_2D, textures[record[at]] || null);
      bgl.blendFunc(record[at + 1], record[at + 2]);
      bgl.drawElements(TRIANGLES, record[at + 3], UNSIGNED_SHORT, offset * 2);
      offset += record[at + 3];
    }
    // Unbind so no later call of the game's draws from the shared buffers.
    bgl.bindBuffer(ARRAY_BUFFER, null);
    bgl.bindBuffer(ELEMENT_ARRAY_BUFFER, null);
    batch.flush();
    return count;
  };
}
