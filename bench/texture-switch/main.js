// Texture switching as a page that times it does: the same small draws with
// one texture bound, then with the other of two textures bound before each
// draw, in turns, on the real clock. Prints each side's median per draw and
// their ratio (one texture over switching), then ends. texture_switch_runtime
// reads the line; bench/texture-switch-floor makes the same draws from C and
// prints the same line.
(function () {
    var gl = window.__gl;
    var DRAWS = 8000, TURNS = 7;
    var TEXTURE_2D = 0x0DE1, ARRAY_BUFFER = 0x8892, FLOAT = 0x1406, TRIANGLE_STRIP = 0x0005;
    var RGBA = 0x1908, UNSIGNED_BYTE = 0x1401, NEAREST = 0x2600;

    function shader(kind, text) {
        var s = gl.createShader(kind);
        gl.shaderSource(s, text);
        gl.compileShader(s);
        return s;
    }
    var program = gl.createProgram();
    gl.attachShader(program, shader(0x8B31,
        'attribute vec2 a; varying vec2 v; void main() { v = a * 0.5 + 0.5; gl_Position = vec4(a, 0.0, 1.0); }'));
    gl.attachShader(program, shader(0x8B30,
        'precision mediump float; varying vec2 v; uniform sampler2D s; void main() { gl_FragColor = texture2D(s, v); }'));
    gl.bindAttribLocation(program, 0, 'a');
    gl.linkProgram(program);
    gl.useProgram(program);

    var quad = gl.createBuffer();
    gl.bindBuffer(ARRAY_BUFFER, quad);
    gl.bufferData(ARRAY_BUFFER, new Float32Array([-1, -1, -0.97, -1, -1, -0.97, -0.97, -0.97]), 0x88E4);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, FLOAT, false, 0, 0);

    var textures = [50, 200].map(function (grey) {
        var t = gl.createTexture();
        var pixels = new Uint8Array(64 * 64 * 4);
        pixels.fill(grey);
        gl.bindTexture(TEXTURE_2D, t);
        gl.texImage2D(TEXTURE_2D, 0, RGBA, 64, 64, 0, RGBA, UNSIGNED_BYTE, pixels);
        gl.texParameteri(TEXTURE_2D, 0x2801, NEAREST);
        gl.texParameteri(TEXTURE_2D, 0x2800, NEAREST);
        return t;
    });
    var pixel = new Uint8Array(4);

    function timed(switching) {
        var start = Date.now();
        for (var i = 0; i < DRAWS; i++) {
            if (switching || i === 0) gl.bindTexture(TEXTURE_2D, textures[switching ? (i & 1) : 0]);
            gl.drawArrays(TRIANGLE_STRIP, 0, 4);
        }
        gl.readPixels(0, 0, 1, 1, RGBA, UNSIGNED_BYTE, pixel);
        return (Date.now() - start) * 1000 / DRAWS;
    }
    function median(list) {
        var s = list.slice().sort(function (a, b) { return a - b; });
        return s[s.length >> 1];
    }

    var one = [], switching = [], frames = 0;
    window.gameTick = function () {
        if (++frames < 4) return; // past the first frames
        if (frames === 4) { // the first compiles
            timed(false);
            timed(true);
            return;
        }
        if (one.length < TURNS) {
            one.push(timed(false));
            switching.push(timed(true));
            return;
        }
        var a = median(one), b = median(switching);
        log('texture-switch: one texture ' + a.toFixed(2) + ' us a draw, switching ' + b.toFixed(2) +
            ' us a draw, ratio ' + (a / b).toFixed(3));
        close();
        window.gameTick = function () {};
    };
})();
