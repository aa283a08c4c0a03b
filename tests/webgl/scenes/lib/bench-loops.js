// The benchmark loops, run as they are in our runtime and in Chromium: each
// makes `calls` immediate calls and ends with a one-pixel readPixels, so the
// GL work is done when it returns (a finish may return early).
function benchSetup(gl) {
  var b = {};
  b.target = makeTarget(gl, 64, 64);
  b.program = makeProgram(gl, TEXTURED_VS,
    'precision mediump float; uniform sampler2D tex; uniform vec4 tint; varying vec2 v_uv;' +
    'void main() { gl_FragColor = texture2D(tex, v_uv) * tint; }', ['pos', 'uv']);
  b.tint = gl.getUniformLocation(b.program, 'tint');
  b.textures = [makePatternTexture(gl, 8, 8, GL.NEAREST, function (x, y) { return [x * 30, y * 30, 90, 255]; }),
                makePatternTexture(gl, 8, 8, GL.NEAREST, function (x, y) { return [200, x * 30, y * 30, 255]; })];
  b.quad = makeBuffer(gl, GL.ARRAY_BUFFER, new Float32Array([
    -0.5, -0.5, 0, 0,  0.5, -0.5, 1, 0,  -0.5, 0.5, 0, 1,  0.5, 0.5, 1, 1]));
  b.indices = makeBuffer(gl, GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 1, 3, 2]));
  b.stream = makeBuffer(gl, GL.ARRAY_BUFFER, 4096);
  b.data = new Float32Array(16);
  b.pixel = new Uint8Array(4);
  gl.useProgram(b.program);
  gl.uniform1i(gl.getUniformLocation(b.program, 'tex'), 0);
  gl.enableVertexAttribArray(0);
  gl.enableVertexAttribArray(1);
  gl.enable(GL.BLEND);
  return b;
}

function benchSync(gl, b) { gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, b.pixel); }

var BENCH_LOOPS = {
  uniform4f: function (gl, b, calls) {
    for (var i = 0; i < calls; ++i) gl.uniform4f(b.tint, 1, 0.5, i & 1, 1);
    benchSync(gl, b);
  },
  bindTexture: function (gl, b, calls) {
    var t = b.textures;
    for (var i = 0; i < calls; ++i) gl.bindTexture(GL.TEXTURE_2D, t[i & 1]);
    benchSync(gl, b);
  },
  // A new record a call: name, size and type of an active attribute.
  getActiveAttrib: function (gl, b, calls) {
    var p = b.program, info = null;
    for (var i = 0; i < calls; ++i) info = gl.getActiveAttrib(p, i & 1);
    b.lastInfo = info;
    benchSync(gl, b);
  },
  bufferSubData: function (gl, b, calls) {
    gl.bindBuffer(GL.ARRAY_BUFFER, b.stream);
    for (var i = 0; i < calls; ++i) gl.bufferSubData(GL.ARRAY_BUFFER, (i & 63) * 64, b.data);
    benchSync(gl, b);
  },
  // Eight calls per sprite; `calls` counts calls, not sprites.
  sprite_mix: function (gl, b, calls) {
    var t = b.textures;
    for (var i = 0, n = calls >> 3; i < n; ++i) {
      gl.useProgram(b.program);
      gl.bindBuffer(GL.ARRAY_BUFFER, b.quad);
      gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 16, 0);
      gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 16, 8);
      gl.bindTexture(GL.TEXTURE_2D, t[i & 1]);
      gl.blendFunc(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA);
      gl.uniform4f(b.tint, 1, 1, 1, 0.5);
      gl.drawElements(GL.TRIANGLES, 6, GL.UNSIGNED_SHORT, 0);
    }
    benchSync(gl, b);
  }
};

// Our runtime only: the sprite mix as records of `_flushCommands`, flushed
// every 128 sprites as a game flushes its command buffer. Same calls, same
// order, same sync as BENCH_LOOPS.sprite_mix.
var BATCHED_LOOPS = {
  sprite_mix: function (gl, b, calls) {
    // Ids read once: _id lookups on WebGL objects are not cached by the JIT.
    var t = [b.textures[0]._id, b.textures[1]._id], p = b.program._id, quad = b.quad._id, tint = b.tint;
    var c = b.commands || (b.commands = new Float32Array(36 * 128)), k = 0;
    for (var i = 0, n = calls >> 3; i < n; ++i) {
      c[k++] = 86; c[k++] = p;
      c[k++] = 3; c[k++] = GL.ARRAY_BUFFER; c[k++] = quad;
      c[k++] = 96; c[k++] = 0; c[k++] = 2; c[k++] = GL.FLOAT; c[k++] = 0; c[k++] = 16; c[k++] = 0;
      c[k++] = 96; c[k++] = 1; c[k++] = 2; c[k++] = GL.FLOAT; c[k++] = 0; c[k++] = 16; c[k++] = 8;
      c[k++] = 6; c[k++] = GL.TEXTURE_2D; c[k++] = t[i & 1];
      c[k++] = 10; c[k++] = GL.SRC_ALPHA; c[k++] = GL.ONE_MINUS_SRC_ALPHA;
      c[k++] = 79; c[k++] = tint; c[k++] = 1; c[k++] = 1; c[k++] = 1; c[k++] = 0.5;
      c[k++] = 39; c[k++] = GL.TRIANGLES; c[k++] = 6; c[k++] = GL.UNSIGNED_SHORT; c[k++] = 0;
      if (k === c.length) { gl._flushCommands(k, c, 0); k = 0; }
    }
    if (k > 0) gl._flushCommands(k, c, 0);
    benchSync(gl, b);
  }
};

// Chromium: the scene set up through the adapter (`gl`), with the loops'
// state in the forms the context itself takes (a uniform location object in
// place of our number), so the timed loops call the context directly.
function benchRawState(ctx, gl) {
  var b = benchSetup(gl), raw = {};
  for (var key in b) raw[key] = b[key];
  raw.tint = ctx.getUniformLocation(b.program, 'tint');
  return raw;
}

// Chromium: milliseconds of a probe of the page thread's CPU, the loop that
// bench/PairTurns.h's QuietCore times on ours: eight independent operations
// a step over 16 KiB, `passes` times. It keeps all of the core's execution units busy,
// so it slows when the host shares the core or another process takes it.
var BENCH_PROBE_WORDS = new Int32Array(4096);
function benchProbe(passes) {
  var w = BENCH_PROBE_WORDS, t0 = performance.now();
  var a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0, a7 = 0;
  for (var pass = 0; pass < passes; ++pass) {
    for (var k = 0; k < 4096; k += 8) {
      a0 = (a0 + (w[k] ^ pass)) | 0; a1 = (a1 + w[k + 1] + pass) | 0; a2 = (a2 + w[k + 2] * 3) | 0;
      a3 = (a3 + w[k + 3]) | 0; a4 ^= w[k + 4]; a5 = (a5 + (w[k + 5] >> 1)) | 0;
      a6 = (a6 + w[k + 6]) | 0; a7 = (a7 + (w[k + 7] | pass)) | 0; w[k] = a1;
    }
  }
  w[5] = a0 + a2 + a3 + a4 + a5 + a6 + a7;
  return performance.now() - t0;
}

// Chromium: ns per call of each of `runs` timed loops made on the context
// itself (no adapter in between), after one untimed loop.
// counts: { loop name: calls per loop }; runs: a number, or { loop name: runs }.
// quiet (optional): { names, passes, tolerance, patienceMs }: a loop of one
// of `names` counts only when the probes before and after it are within
// `tolerance` of the fastest probe seen, as QuietCore counts ours; a
// disturbed loop is made again until its name has spent `patienceMs` on
// them, then its loops count as they come. out.redone gives the share of
// each name's loops made again.
function benchMeasure(ctx, gl, counts, runs, quiet) {
  var raw = benchRawState(ctx, gl), out = {}, reference = Infinity;
  out.redone = {};
  function probeQuiet() {
    var ms = benchProbe(quiet.passes);
    reference = Math.min(reference, ms);
    return ms <= reference * (1 + quiet.tolerance);
  }
  if (quiet) for (var p = 0; p < 8; ++p) probeQuiet();
  Object.keys(counts).forEach(function (name) {
    var calls = counts[name], times = [], loops = typeof runs === 'number' ? runs : runs[name];
    var made = 0, redone = 0, spentMs = 0, gated = quiet && quiet.names.indexOf(name) >= 0;
    BENCH_LOOPS[name](ctx, raw, calls);
    var quietBefore = gated ? probeQuiet() : true;
    while (times.length < loops) {
      var t0 = performance.now();
      BENCH_LOOPS[name](ctx, raw, calls);
      var ms = performance.now() - t0;
      ++made;
      var quietAfter = gated ? probeQuiet() : true;
      if (quietBefore && quietAfter || spentMs >= (gated ? quiet.patienceMs : 0)) {
        times.push(ms * 1e6 / calls);
      } else {
        ++redone;
        spentMs += ms;
      }
      quietBefore = quietAfter;
    }
    out[name] = times;
    out.redone[name] = redone / made;
  });
  out.error = ctx.getError();
  return JSON.stringify(out);
}
true;
