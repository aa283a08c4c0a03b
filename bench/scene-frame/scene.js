// The scene of the scene_frame benchmark, the same on our runtime (main.js)
// and on the Chromium page (page.js): a background, 200 sprites of two
// textures, a Spine skeleton and a DragonBones armature drawn from their
// vertex records, a text label drawn once by a canvas, and one WebSocket
// message a frame. The host gives what differs between the two: the label's
// texture, the skeletal frame (poses computed by the runtime, or recorded
// ones) and the socket.
var SceneFrame = (function () {
    var GL = {
        COLOR_BUFFER_BIT: 0x4000, TRIANGLE_STRIP: 0x0005, TRIANGLES: 0x0004, BLEND: 0x0BE2,
        ONE: 1, SRC_ALPHA: 0x0302, ONE_MINUS_SRC_ALPHA: 0x0303,
        ARRAY_BUFFER: 0x8892, ELEMENT_ARRAY_BUFFER: 0x8893, STATIC_DRAW: 0x88E4, FLOAT: 0x1406,
        UNSIGNED_BYTE: 0x1401, UNSIGNED_SHORT: 0x1403,
        VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30,
        TEXTURE_2D: 0x0DE1, TEXTURE0: 0x84C0, RGBA: 0x1908,
        TEXTURE_MAG_FILTER: 0x2800, TEXTURE_MIN_FILTER: 0x2801, TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803,
        NEAREST: 0x2600, LINEAR: 0x2601, CLAMP_TO_EDGE: 0x812F
    };
    var SPRITES = 200, COLUMNS = 20;
    var LABEL_W = 512, LABEL_H = 128;
    // Skeletal pages by the index their middleware textures carry, and each
    // node's place (fractions of the screen) and scale.
    var PAGES = { 1: [64, 64], 2: [64, 32] };
    var NODES = [{ origin: [0.2, 0.1], scale: 2 }, { origin: [0.75, 0.25], scale: 3 }];
    // Record numbers of the `_flushCommands` table.
    var REC = { activeTexture: 0, bindBuffer: 3, bindTexture: 6, blendFuncSeparate: 11, disableVertexAttribArray: 37,
                drawElements: 39, enable: 40, enableVertexAttribArray: 41, vertexAttribPointer: 96 };
    var VERTEX_BYTES = 20;

    var SHADERS = {
        quadVertex: [
            'attribute vec2 a_corner;',
            'uniform vec2 u_screen;',
            'uniform vec2 u_center;',
            'uniform vec2 u_size;',
            'uniform float u_angle;',
            'varying vec2 v_uv;',
            'void main() {',
            '    vec2 p = a_corner * u_size;',
            '    float c = cos(u_angle), s = sin(u_angle);',
            '    p = vec2(c * p.x - s * p.y, s * p.x + c * p.y) + u_center;',
            '    v_uv = a_corner + 0.5;',
            '    gl_Position = vec4(p / u_screen * 2.0 - 1.0, 0.0, 1.0);',
            '}'].join('\n'),
        quadFragment: [
            'precision mediump float;',
            'uniform sampler2D u_texture;',
            'uniform vec4 u_tint;',
            'varying vec2 v_uv;',
            'void main() { gl_FragColor = texture2D(u_texture, v_uv) * u_tint; }'].join('\n'),
        skeletalVertex: [
            'attribute vec2 a_position;',
            'attribute vec2 a_uv;',
            'attribute vec4 a_color;',
            'uniform vec2 u_screen;',
            'uniform vec2 u_origin;',
            'uniform float u_scale;',
            'varying vec2 v_uv;',
            'varying vec4 v_color;',
            'void main() {',
            '    v_uv = a_uv;',
            '    v_color = a_color;',
            '    gl_Position = vec4((a_position * u_scale + u_origin) / u_screen * 2.0 - 1.0, 0.0, 1.0);',
            '}'].join('\n'),
        skeletalFragment: [
            'precision mediump float;',
            'uniform sampler2D u_texture;',
            'varying vec2 v_uv;',
            'varying vec4 v_color;',
            'void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color; }'].join('\n')
    };

    // RGBA texels of a size: opaque stripes, or with `glow` a disc fading out.
    function pixels(width, height, glow) {
        var out = new Uint8Array(width * height * 4);
        for (var y = 0; y < height; y++) {
            for (var x = 0; x < width; x++) {
                var i = (y * width + x) * 4;
                var dx = (x + 0.5) / width * 2 - 1, dy = (y + 0.5) / height * 2 - 1;
                var d = Math.min(1, Math.sqrt(dx * dx + dy * dy));
                out[i] = glow ? 255 : ((x >> 2) + (y >> 2)) % 2 ? 250 : 40;
                out[i + 1] = glow ? 255 : 70 + (x * 5) % 130;
                out[i + 2] = glow ? 255 : 160;
                out[i + 3] = glow ? Math.round(255 * (1 - d)) : 255;
            }
        }
        return out;
    }

    function program(gl, vertex, fragment, attributes) {
        var p = gl.createProgram();
        [[GL.VERTEX_SHADER, vertex], [GL.FRAGMENT_SHADER, fragment]].forEach(function (s) {
            var shader = gl.createShader(s[0]);
            gl.shaderSource(shader, s[1]);
            gl.compileShader(shader);
            gl.attachShader(p, shader);
        });
        attributes.forEach(function (name, i) { gl.bindAttribLocation(p, i, name); });
        gl.linkProgram(p);
        return p;
    }

    function texture(gl, width, height, data, filter) {
        var tex = gl.createTexture();
        gl.bindTexture(GL.TEXTURE_2D, tex);
        // The runtime's binding takes the rows' alignment after the pixels; a
        // browser ignores the extra argument.
        gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, width, height, 0, GL.RGBA, GL.UNSIGNED_BYTE, data, 4);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, filter);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, filter);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
        return tex;
    }

    // host: {
    //   label(gl): the label's texture (LABEL_W x LABEL_H, premultiplied, first row on top);
    //   skeletal(dt): this frame's skeletal vertices, uploaded, and the
    //     material record of each node of NODES ([segments, first index,
    //     then page, blend source, blend destination, index count per segment]);
    //   buffers: { vertices, indices }, what bindBuffer takes for them (GL
    //     names in records, when `records` is true; buffer objects otherwise);
    //   records: draw the skeletal nodes through `_flushCommands`;
    //   send(text): the frame's WebSocket message.
    // }
    function make(gl, width, height, host) {
        var quadProgram = program(gl, SHADERS.quadVertex, SHADERS.quadFragment, ['a_corner']);
        var u = {};
        ['u_screen', 'u_center', 'u_size', 'u_angle', 'u_tint', 'u_texture'].forEach(function (name) {
            u[name] = gl.getUniformLocation(quadProgram, name);
        });
        var skeletalProgram = program(gl, SHADERS.skeletalVertex, SHADERS.skeletalFragment,
                                      ['a_position', 'a_uv', 'a_color']);
        var s = {};
        ['u_screen', 'u_origin', 'u_scale', 'u_texture'].forEach(function (name) {
            s[name] = gl.getUniformLocation(skeletalProgram, name);
        });
        var corners = gl.createBuffer();
        gl.bindBuffer(GL.ARRAY_BUFFER, corners);
        gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5]), GL.STATIC_DRAW);
        var sprites = [texture(gl, 32, 32, pixels(32, 32, false), GL.NEAREST),
                       texture(gl, 64, 64, pixels(64, 64, true), GL.LINEAR)];
        var pages = {};
        Object.keys(PAGES).forEach(function (index) {
            var size = PAGES[index];
            pages[index] = texture(gl, size[0], size[1], pixels(size[0], size[1], false), GL.NEAREST);
        });
        var label = host.label(gl);
        var commands = new Float32Array(1024);
        var frames = 0, last = null;

        function quad(tex, x, y, w, h, angle, r, g, b, a) {
            gl.bindTexture(GL.TEXTURE_2D, tex);
            gl.uniform2f(u.u_center, x, y);
            gl.uniform2f(u.u_size, w, h);
            gl.uniform1f(u.u_angle, angle);
            gl.uniform4f(u.u_tint, r, g, b, a);
            gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
        }

        // One node's segments, in records (one `_flushCommands` a node) or
        // in calls; the same calls either way.
        function drawRecord(record, node) {
            if (!record || record[0] === 0) return;
            gl.uniform2f(s.u_origin, width * node.origin[0], height * node.origin[1]);
            gl.uniform1f(s.u_scale, node.scale);
            var offset = record[1], k, at;
            if (host.records) {
                var c = commands, n = 0;
                c[n++] = REC.bindBuffer; c[n++] = GL.ARRAY_BUFFER; c[n++] = host.buffers.vertices;
                c[n++] = REC.bindBuffer; c[n++] = GL.ELEMENT_ARRAY_BUFFER; c[n++] = host.buffers.indices;
                for (k = 0; k < 3; k++) { c[n++] = REC.enableVertexAttribArray; c[n++] = k; }
                c[n++] = REC.vertexAttribPointer; c[n++] = 0; c[n++] = 2; c[n++] = GL.FLOAT; c[n++] = 0;
                c[n++] = VERTEX_BYTES; c[n++] = 0;
                c[n++] = REC.vertexAttribPointer; c[n++] = 1; c[n++] = 2; c[n++] = GL.FLOAT; c[n++] = 0;
                c[n++] = VERTEX_BYTES; c[n++] = 8;
                c[n++] = REC.vertexAttribPointer; c[n++] = 2; c[n++] = 4; c[n++] = GL.UNSIGNED_BYTE; c[n++] = 1;
                c[n++] = VERTEX_BYTES; c[n++] = 16;
                c[n++] = REC.enable; c[n++] = GL.BLEND; c[n++] = REC.activeTexture; c[n++] = GL.TEXTURE0;
                for (k = 0; k < record[0]; k++) {
                    at = 2 + 4 * k;
                    c[n++] = REC.bindTexture; c[n++] = GL.TEXTURE_2D; c[n++] = pages[record[at]]._id;
                    c[n++] = REC.blendFuncSeparate; c[n++] = record[at + 1]; c[n++] = record[at + 2];
                    c[n++] = GL.ONE; c[n++] = GL.ONE_MINUS_SRC_ALPHA;
                    c[n++] = REC.drawElements; c[n++] = GL.TRIANGLES; c[n++] = record[at + 3];
                    c[n++] = GL.UNSIGNED_SHORT; c[n++] = offset * 2;
                    offset += record[at + 3];
                }
                c[n++] = REC.disableVertexAttribArray; c[n++] = 1; c[n++] = REC.disableVertexAttribArray; c[n++] = 2;
                c[n++] = REC.bindBuffer; c[n++] = GL.ARRAY_BUFFER; c[n++] = 0;
                c[n++] = REC.bindBuffer; c[n++] = GL.ELEMENT_ARRAY_BUFFER; c[n++] = 0;
                gl._flushCommands(n, c, 0);
                return;
            }
            gl.bindBuffer(GL.ARRAY_BUFFER, host.buffers.vertices);
            gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, host.buffers.indices);
            for (k = 0; k < 3; k++) gl.enableVertexAttribArray(k);
            gl.vertexAttribPointer(0, 2, GL.FLOAT, false, VERTEX_BYTES, 0);
            gl.vertexAttribPointer(1, 2, GL.FLOAT, false, VERTEX_BYTES, 8);
            gl.vertexAttribPointer(2, 4, GL.UNSIGNED_BYTE, true, VERTEX_BYTES, 16);
            gl.enable(GL.BLEND);
            gl.activeTexture(GL.TEXTURE0);
            for (k = 0; k < record[0]; k++) {
                at = 2 + 4 * k;
                gl.bindTexture(GL.TEXTURE_2D, pages[record[at]]);
                gl.blendFuncSeparate(record[at + 1], record[at + 2], GL.ONE, GL.ONE_MINUS_SRC_ALPHA);
                gl.drawElements(GL.TRIANGLES, record[at + 3], GL.UNSIGNED_SHORT, offset * 2);
                offset += record[at + 3];
            }
            gl.disableVertexAttribArray(1);
            gl.disableVertexAttribArray(2);
            gl.bindBuffer(GL.ARRAY_BUFFER, null);
            gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, null);
        }

        // One frame at `t` seconds.
        function frame(t) {
            var dt = last === null ? 0 : Math.max(0, t - last);
            last = t;
            frames++;
            gl.clearColor(0.12 + 0.08 * Math.sin(t * 0.7), 0.14, 0.22 + 0.08 * Math.sin(t * 0.5 + 1), 1);
            gl.clear(GL.COLOR_BUFFER_BIT);

            gl.useProgram(quadProgram);
            gl.bindBuffer(GL.ARRAY_BUFFER, corners);
            gl.enableVertexAttribArray(0);
            gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
            gl.activeTexture(GL.TEXTURE0);
            gl.uniform1i(u.u_texture, 0);
            gl.uniform2f(u.u_screen, width, height);
            gl.enable(GL.BLEND);
            gl.blendFuncSeparate(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA, GL.ONE, GL.ONE_MINUS_SRC_ALPHA);

            // A grid of sprites, each wobbling, turning and breathing.
            var rows = SPRITES / COLUMNS, cellW = width / COLUMNS, cellH = height / rows;
            for (var i = 0; i < SPRITES; i++) {
                var x = (i % COLUMNS + 0.5) * cellW + 12 * Math.sin(t * 1.7 + i);
                var y = (Math.floor(i / COLUMNS) + 0.5) * cellH + 12 * Math.cos(t * 1.3 + i * 0.7);
                var size = 40 + 8 * Math.sin(t * 2 + i);
                var hue = i / SPRITES;
                quad(sprites[i & 1], x, y, size, size, t * (0.5 + (i % 7) * 0.1),
                     0.6 + 0.4 * Math.cos(6.283 * hue), 0.6 + 0.4 * Math.cos(6.283 * (hue - 0.333)),
                     0.6 + 0.4 * Math.cos(6.283 * (hue - 0.667)), 0.9);
            }

            // The skeleton and the armature over the sprites.
            var records = host.skeletal(dt);
            gl.useProgram(skeletalProgram);
            gl.uniform2f(s.u_screen, width, height);
            gl.uniform1i(s.u_texture, 0);
            for (var n = 0; n < NODES.length; n++) drawRecord(records[n], NODES[n]);

            // The label on top, premultiplied, its first row on top.
            gl.useProgram(quadProgram);
            gl.bindBuffer(GL.ARRAY_BUFFER, corners);
            gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
            gl.blendFuncSeparate(GL.ONE, GL.ONE_MINUS_SRC_ALPHA, GL.ONE, GL.ONE_MINUS_SRC_ALPHA);
            quad(label, width / 2, height - LABEL_H, LABEL_W, -LABEL_H, 0, 1, 1, 1, 1);

            host.send('{"frame":' + frames + '}');
        }

        return { frame: frame };
    }

    return { make: make, SHADERS: SHADERS, SPRITES: SPRITES, COLUMNS: COLUMNS, LABEL_W: LABEL_W, LABEL_H: LABEL_H,
             PAGES: PAGES, NODES: NODES };
})();
SceneFrame;
