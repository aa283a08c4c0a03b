// The demo game: counts frames, follows fingers and logs what it sees, and
// draws an animated scene with the WebGL context (`__gl`): a rotating
// checkerboard in the middle, glowing sprites circling it and one sprite
// under each finger, blended over a background whose colour drifts, a Spine
// skeleton and a DragonBones armature below, and a text label on top.
(function () {
    var frames = 0;
    var fingers = {};
    var hidden = false;

    log('demo: window ' + window.innerWidth + 'x' + window.innerHeight);

    function describe(touches) {
        return touches.map(function (t) { return t.id + '@' + t.x + ',' + t.y; }).join(' ');
    }
    window.addEventListener('touchstart', function (touches) {
        touches.forEach(function (t) { fingers[t.id] = t; });
        log('demo: touch start ' + describe(touches));
    });
    window.addEventListener('touchmove', function (touches) {
        touches.forEach(function (t) { fingers[t.id] = t; });
        log('demo: touch move ' + describe(touches));
    });
    function lift(kind) {
        return function (touches) {
            touches.forEach(function (t) { delete fingers[t.id]; });
            log('demo: touch ' + kind + ' ' + describe(touches) + ', ' + Object.keys(fingers).length + ' down');
        };
    }
    window.addEventListener('touchend', lift('end'));
    window.addEventListener('touchcancel', lift('cancel'));
    window.addEventListener('hide', function () { hidden = true; log('demo: hidden at frame ' + frames); });
    window.addEventListener('show', function () { hidden = false; log('demo: shown at frame ' + frames); });

    // ---- Drawing ------------------------------------------------------------

    // The WebGL numbers the scene uses (the context object carries functions only).
    var GL = {
        COLOR_BUFFER_BIT: 0x4000, TRIANGLE_STRIP: 0x0005, BLEND: 0x0BE2,
        ONE: 1, SRC_ALPHA: 0x0302, ONE_MINUS_SRC_ALPHA: 0x0303,
        ARRAY_BUFFER: 0x8892, STATIC_DRAW: 0x88E4, FLOAT: 0x1406,
        VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30, COMPILE_STATUS: 0x8B81, LINK_STATUS: 0x8B82,
        TEXTURE_2D: 0x0DE1, TEXTURE0: 0x84C0, RGBA: 0x1908, UNSIGNED_BYTE: 0x1401,
        TEXTURE_MAG_FILTER: 0x2800, TEXTURE_MIN_FILTER: 0x2801, TEXTURE_WRAP_S: 0x2802, TEXTURE_WRAP_T: 0x2803,
        NEAREST: 0x2600, LINEAR: 0x2601, CLAMP_TO_EDGE: 0x812F
    };

    // Every quad is the unit square, placed by uniforms: centre and size in
    // pixels, a rotation, and a tint multiplied with the texture.
    var VERTEX_SHADER = [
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
        '}'
    ].join('\n');
    var FRAGMENT_SHADER = [
        'precision mediump float;',
        'uniform sampler2D u_texture;',
        'uniform vec4 u_tint;',
        'varying vec2 v_uv;',
        'void main() { gl_FragColor = texture2D(u_texture, v_uv) * u_tint; }'
    ].join('\n');

    // Two opaque colours in 8 x 8 squares of 4 texels each.
    var CHECKER_SIZE = 32;
    var CHECKER_DARK = [40, 70, 160];
    var CHECKER_LIGHT = [250, 200, 70];

    function checkerPixels() {
        var pixels = new Uint8Array(CHECKER_SIZE * CHECKER_SIZE * 4);
        for (var y = 0; y < CHECKER_SIZE; y++) {
            for (var x = 0; x < CHECKER_SIZE; x++) {
                var colour = ((x >> 2) + (y >> 2)) % 2 ? CHECKER_LIGHT : CHECKER_DARK;
                var i = (y * CHECKER_SIZE + x) * 4;
                pixels[i] = colour[0];
                pixels[i + 1] = colour[1];
                pixels[i + 2] = colour[2];
                pixels[i + 3] = 255;
            }
        }
        return pixels;
    }

    // A white disc fading out from the middle, with a brighter core.
    var GLOW_SIZE = 64;
    function glowPixels() {
        var pixels = new Uint8Array(GLOW_SIZE * GLOW_SIZE * 4);
        var half = GLOW_SIZE / 2;
        for (var y = 0; y < GLOW_SIZE; y++) {
            for (var x = 0; x < GLOW_SIZE; x++) {
                var dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
                var d = Math.min(1, Math.sqrt(dx * dx + dy * dy));
                var i = (y * GLOW_SIZE + x) * 4;
                pixels[i] = pixels[i + 1] = pixels[i + 2] = Math.round(255 * (1 - 0.5 * d));
                pixels[i + 3] = Math.round(255 * Math.pow(1 - d, 1.5));
            }
        }
        return pixels;
    }

    function compile(gl, type, source) {
        var shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, GL.COMPILE_STATUS)) {
            log('demo: shader does not compile: ' + gl.getShaderInfoLog(shader));
            return null;
        }
        return shader;
    }

    function texture(gl, width, height, pixels, filter) {
        var tex = gl.createTexture();
        gl.bindTexture(GL.TEXTURE_2D, tex);
        gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, width, height, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 4);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, filter);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, filter);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
        gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
        return tex;
    }

    // ---- Skeletal content ---------------------------------------------------

    // A Spine skeleton swaying at the bottom left and a DragonBones armature
    // walking at the bottom right. The middleware manager advances both in
    // one update a frame and writes their vertices into its shared buffers;
    // one renderer draws each node's material record from them, the buffers
    // bound by their raw GL names through `_flushCommands` records, one
    // drawElements per segment.
    var SKELETAL_VERTEX_SHADER = [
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
        '}'
    ].join('\n');
    var SKELETAL_FRAGMENT_SHADER = [
        'precision mediump float;',
        'uniform sampler2D u_texture;',
        'varying vec2 v_uv;',
        'varying vec4 v_color;',
        'void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color; }'
    ].join('\n');
    // Record numbers of the `_flushCommands` table.
    var REC = { activeTexture: 0, bindBuffer: 3, bindTexture: 6, blendFuncSeparate: 11, disableVertexAttribArray: 37,
                drawElements: 39, enable: 40, enableVertexAttribArray: 41, vertexAttribPointer: 96 };

    // The Spine page: the body, the head and the arm regions in flat colours.
    // The arm hangs from the root pointing right; its IK constraint turns it
    // up towards the hand bone, which "sway" moves from side to side.
    var SKELETON_BODY = [200, 50, 60], SKELETON_HEAD = [70, 190, 90], SKELETON_ARM = [60, 90, 230];
    var SKELETON_PAGE_SIZE = 16, SKELETON_TEXTURE_INDEX = 1;
    // Its root's place (fractions of the screen from the bottom left) and size.
    var SKELETON_ORIGIN = [0.15, 0.06], SKELETON_SCALE = 0.8;

    // The armature (armature_ske.json, armature_tex.json) shows its atlas's
    // regions in flat colours, by their order in the atlas: the four image
    // slots that "walk" tints (regions 0-3) in one colour, the two plain
    // meshes (4, 5) in another, the two weighted meshes (6, 7), which lie on
    // each other, in a third; the limb (8), which points right in its setup
    // pose and which its IK constraint turns up towards the grip bone that
    // "walk" moves, in a fourth.
    var ARMATURE_TINTED = [235, 140, 30], ARMATURE_MESH = [150, 90, 210], ARMATURE_WEIGHTED = [40, 200, 210];
    var ARMATURE_LIMB = [250, 240, 40];
    var ARMATURE_COLOURS = [ARMATURE_TINTED, ARMATURE_TINTED, ARMATURE_TINTED, ARMATURE_TINTED,
                            ARMATURE_MESH, ARMATURE_MESH, ARMATURE_WEIGHTED, ARMATURE_WEIGHTED, ARMATURE_LIMB];
    var ARMATURE_TEXTURE_INDEX = 2;
    var ARMATURE_ORIGIN = [0.72, 0.12], ARMATURE_SCALE = 2.5;

    // A transparent page with each region filled with its opaque colour.
    function pagePixels(width, height, regions) {
        var pixels = new Uint8Array(width * height * 4);
        regions.forEach(function (r) {
            for (var y = r.y; y < Math.min(height, r.y + r.height); y++) {
                for (var x = r.x; x < Math.min(width, r.x + r.width); x++) {
                    var i = (y * width + x) * 4;
                    pixels[i] = r.colour[0];
                    pixels[i + 1] = r.colour[1];
                    pixels[i + 2] = r.colour[2];
                    pixels[i + 3] = 255;
                }
            }
        });
        return pixels;
    }

    // A middleware texture standing for a page whose GL texture the renderer binds.
    function pageTexture(width, height, index) {
        var page = new middleware.Texture2D();
        page.setPixelsWide(width);
        page.setPixelsHigh(height);
        page.setRealTextureIndex(index);
        return page;
    }

    function makeSkeletalRenderer(gl, width, height) {
        if (typeof middleware === 'undefined' || !gl._flushCommands) return null;
        var vs = compile(gl, GL.VERTEX_SHADER, SKELETAL_VERTEX_SHADER);
        var fs = compile(gl, GL.FRAGMENT_SHADER, SKELETAL_FRAGMENT_SHADER);
        if (!vs || !fs) return null;
        var program = gl.createProgram();
        gl.attachShader(program, vs);
        gl.attachShader(program, fs);
        ['a_position', 'a_uv', 'a_color'].forEach(function (name, i) { gl.bindAttribLocation(program, i, name); });
        gl.linkProgram(program);
        var uScreen = gl.getUniformLocation(program, 'u_screen');
        var uOrigin = gl.getUniformLocation(program, 'u_origin');
        var uScale = gl.getUniformLocation(program, 'u_scale');
        var uTexture = gl.getUniformLocation(program, 'u_texture');
        var ELEMENT_ARRAY_BUFFER = 0x8893, TRIANGLES = 4, UNSIGNED_SHORT = 0x1403, VERTEX_BYTES = 20;
        var manager = middleware.MiddlewareManager.getInstance();
        var textures = {};
        var nodes = [];
        var last = null;

        // One node's record: its segments in order, each with its page and blend factors.
        function drawRecord(record, origin, scale) {
            if (!record || record[0] === 0) return;
            gl.uniform2f(uOrigin, width * origin[0], height * origin[1]);
            gl.uniform1f(uScale, scale);
            var c = [REC.bindBuffer, GL.ARRAY_BUFFER, manager.getGLVBID(),
                     REC.bindBuffer, ELEMENT_ARRAY_BUFFER, manager.getGLIBID()];
            [0, 1, 2].forEach(function (i) { c.push(REC.enableVertexAttribArray, i); });
            c.push(REC.vertexAttribPointer, 0, 2, GL.FLOAT, 0, VERTEX_BYTES, 0);
            c.push(REC.vertexAttribPointer, 1, 2, GL.FLOAT, 0, VERTEX_BYTES, 8);
            c.push(REC.vertexAttribPointer, 2, 4, GL.UNSIGNED_BYTE, 1, VERTEX_BYTES, 16);
            c.push(REC.enable, GL.BLEND, REC.activeTexture, GL.TEXTURE0);
            var offset = record[1];
            for (var k = 0; k < record[0]; k++) {
                var at = 2 + 4 * k, tex = textures[record[at]];
                c.push(REC.bindTexture, GL.TEXTURE_2D, tex ? tex._id : 0);
                // The screen stays opaque under translucent slots, as for the scene.
                c.push(REC.blendFuncSeparate, record[at + 1], record[at + 2], GL.ONE, GL.ONE_MINUS_SRC_ALPHA);
                c.push(REC.drawElements, TRIANGLES, record[at + 3], UNSIGNED_SHORT, offset * 2);
                offset += record[at + 3];
            }
            // Nothing else of the scene reads the shared buffers.
            c.push(REC.disableVertexAttribArray, 1, REC.disableVertexAttribArray, 2);
            c.push(REC.bindBuffer, GL.ARRAY_BUFFER, 0, REC.bindBuffer, ELEMENT_ARRAY_BUFFER, 0);
            gl._flushCommands(c.length, new Float32Array(c), 0);
        }

        return {
            manager: manager,
            // A GL texture for the pages whose middleware texture has this index.
            setTexture: function (index, tex) { textures[index] = tex; },
            // node: anything with getMaterialData(); origin in fractions of the
            // screen from the bottom left; scale from node pixels to screen pixels.
            add: function (node, origin, scale) { nodes.push({ node: node, origin: origin, scale: scale }); },
            draw: function (t) {
                if (nodes.length === 0) return;
                manager.update(last === null ? 0 : Math.max(0, t - last));
                last = t;
                gl.useProgram(program);
                gl.uniform2f(uScreen, width, height);
                gl.uniform1i(uTexture, 0);
                nodes.forEach(function (n) { drawRecord(n.node.getMaterialData(), n.origin, n.scale); });
            }
        };
    }

    // The Spine skeleton (skeleton.json, skeleton.atlas), swaying.
    function addSkeleton(gl, renderer) {
        if (typeof spine === 'undefined') return false;
        var atlas = jsb.FileUtils.getInstance().getStringFromFile('skeleton.atlas');
        var size = SKELETON_PAGE_SIZE, half = size / 2;
        var page = pageTexture(size, size, SKELETON_TEXTURE_INDEX);
        var node = new spine.SpineAnimation();
        spine._initSkeletonRenderer(node, 'skeleton.json', atlas, { 'demo.png': page }, SKELETON_SCALE);
        if (!node.getSkeleton()) {
            log('demo: the skeleton did not load');
            return false;
        }
        node.setAnimation(0, 'sway', true);
        renderer.manager.addTimer(node);
        renderer.setTexture(SKELETON_TEXTURE_INDEX, texture(gl, size, size, pagePixels(size, size, [
            { x: 0, y: 0, width: half, height: size, colour: SKELETON_BODY },
            { x: half, y: 0, width: half, height: half, colour: SKELETON_HEAD },
            { x: half, y: half, width: half, height: half, colour: SKELETON_ARM }]), GL.NEAREST));
        renderer.add(node, SKELETON_ORIGIN, 1);
        return true;
    }

    // The DragonBones armature, walking: the factory's clock is advanced by
    // the manager's update, which also writes the display's record.
    function addArmature(gl, renderer) {
        if (typeof dragonBones === 'undefined') return false;
        var files = jsb.FileUtils.getInstance();
        var atlasText = files.getStringFromFile('armature_tex.json');
        var atlas;
        try {
            atlas = JSON.parse(atlasText);
        } catch (e) {
            log('demo: the armature atlas does not parse: ' + e);
            return false;
        }
        var factory = dragonBones.CCFactory.getInstance();
        var page = pageTexture(atlas.width, atlas.height, ARMATURE_TEXTURE_INDEX);
        if (!factory.parseDragonBonesData(files.getStringFromFile('armature_ske.json')) ||
            !factory.parseTextureAtlasData(atlasText, page)) {
            log('demo: the armature data did not load');
            return false;
        }
        var display = factory.buildArmatureDisplay('render');
        if (!display) {
            log('demo: the armature did not build');
            return false;
        }
        display.getAnimation().play('walk');
        renderer.setTexture(ARMATURE_TEXTURE_INDEX, texture(gl, atlas.width, atlas.height,
            pagePixels(atlas.width, atlas.height, atlas.SubTexture.map(function (r, i) {
                return { x: r.x, y: r.y, width: r.width, height: r.height,
                         colour: ARMATURE_COLOURS[i % ARMATURE_COLOURS.length] };
            })), GL.NEAREST));
        renderer.add(display, ARMATURE_ORIGIN, ARMATURE_SCALE);
        return true;
    }

    function makeScene(gl, width, height) {
        if (!gl || typeof gl.createProgram !== 'function') return null;
        var vs = compile(gl, GL.VERTEX_SHADER, VERTEX_SHADER);
        var fs = compile(gl, GL.FRAGMENT_SHADER, FRAGMENT_SHADER);
        if (!vs || !fs) return null;
        var program = gl.createProgram();
        gl.attachShader(program, vs);
        gl.attachShader(program, fs);
        gl.bindAttribLocation(program, 0, 'a_corner');
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, GL.LINK_STATUS)) {
            log('demo: program does not link: ' + gl.getProgramInfoLog(program));
            return null;
        }
        var u = {};
        ['u_screen', 'u_center', 'u_size', 'u_angle', 'u_tint', 'u_texture'].forEach(function (name) {
            u[name] = gl.getUniformLocation(program, name);
        });

        var corners = gl.createBuffer();
        gl.bindBuffer(GL.ARRAY_BUFFER, corners);
        gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5]), GL.STATIC_DRAW);

        // Nearest filtering keeps the squares' colours exact for the screenshot check.
        var checker = texture(gl, CHECKER_SIZE, CHECKER_SIZE, checkerPixels(), GL.NEAREST);
        var glow = texture(gl, GLOW_SIZE, GLOW_SIZE, glowPixels(), GL.LINEAR);

        // A text label drawn by the canvas; its pixels arrive premultiplied
        // after each drawing call and become a texture.
        var LABEL_W = 512, LABEL_H = 128;
        var label = null;
        if (typeof jsb !== 'undefined' && jsb.CanvasRenderingContext2D) {
            label = gl.createTexture();
            var canvas = new jsb.CanvasRenderingContext2D(LABEL_W, LABEL_H);
            canvas._setCanvasBufferUpdatedCallback(function (pixels) {
                gl.bindTexture(GL.TEXTURE_2D, label);
                gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, LABEL_W, LABEL_H, 0, GL.RGBA, GL.UNSIGNED_BYTE, pixels, 4);
                gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MIN_FILTER, GL.NEAREST);
                gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_MAG_FILTER, GL.NEAREST);
                gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE);
                gl.texParameteri(GL.TEXTURE_2D, GL.TEXTURE_WRAP_T, GL.CLAMP_TO_EDGE);
            });
            canvas.font = 'bold 64px sans-serif';
            canvas.textAlign = 'center';
            canvas.textBaseline = 'middle';
            canvas.fillStyle = '#ffffff';
            canvas.fillText('Game Runtime', LABEL_W / 2, LABEL_H / 2);
            canvas._setCanvasBufferUpdatedCallback(null);
        }

        var skeletal = makeSkeletalRenderer(gl, width, height);
        var skeleton = skeletal && addSkeleton(gl, skeletal);
        var armature = skeletal && addArmature(gl, skeletal);

        var SPRITES = 6;
        var cx = width / 2, cy = height / 2;
        var board = Math.min(width, height) * 0.56;

        function quad(tex, x, y, w, h, angle, tint) {
            gl.bindTexture(GL.TEXTURE_2D, tex);
            gl.uniform2f(u.u_center, x, y);
            gl.uniform2f(u.u_size, w, h);
            gl.uniform1f(u.u_angle, angle);
            gl.uniform4f(u.u_tint, tint[0], tint[1], tint[2], tint[3]);
            gl.drawArrays(GL.TRIANGLE_STRIP, 0, 4);
        }

        return {
            describe: function () {
                return '1 checkerboard and ' + SPRITES + ' sprites' + (label ? ' and a text label' : '') +
                       (skeleton ? ' and a skeleton' : '') + (armature ? ' and an armature' : '');
            },
            draw: function (t, touching) {
                gl.clearColor(0.12 + 0.08 * Math.sin(t * 0.7), 0.14, 0.22 + 0.08 * Math.sin(t * 0.5 + 1), 1);
                gl.clear(GL.COLOR_BUFFER_BIT);

                gl.useProgram(program);
                gl.bindBuffer(GL.ARRAY_BUFFER, corners);
                gl.enableVertexAttribArray(0);
                gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
                gl.activeTexture(GL.TEXTURE0);
                gl.uniform1i(u.u_texture, 0);
                gl.uniform2f(u.u_screen, width, height);
                gl.enable(GL.BLEND);
                // The screen stays opaque: alpha adds up instead of fading.
                gl.blendFuncSeparate(GL.SRC_ALPHA, GL.ONE_MINUS_SRC_ALPHA, GL.ONE, GL.ONE_MINUS_SRC_ALPHA);

                // The board turns slowly and breathes a little, always covering the middle.
                var scale = 1 + 0.05 * Math.sin(t * 1.3);
                quad(checker, cx, cy, board * scale, board * scale, t * 0.4, [1, 1, 1, 1]);

                // Sprites on an ellipse around the board, each its own colour.
                for (var i = 0; i < SPRITES; i++) {
                    var a = t * 0.8 + i * 2 * Math.PI / SPRITES;
                    var size = 130 + 30 * Math.sin(t * 2 + i);
                    var hue = i / SPRITES;
                    quad(glow, cx + Math.cos(a) * width * 0.36, cy + Math.sin(a) * height * 0.36, size, size, -a,
                         [0.6 + 0.4 * Math.cos(2 * Math.PI * hue), 0.6 + 0.4 * Math.cos(2 * Math.PI * (hue - 1 / 3)),
                          0.6 + 0.4 * Math.cos(2 * Math.PI * (hue - 2 / 3)), 0.9]);
                }

                // One sprite under each finger (touches count from the top left).
                Object.keys(touching).forEach(function (id) {
                    var f = touching[id];
                    quad(glow, f.x, height - f.y, 150, 150, 0, [1, 1, 1, 1]);
                });

                // The skeleton on the left and the armature on the right, over the sprites.
                if (skeleton || armature) {
                    skeletal.draw(t);
                    // Back to the scene's program and quad for the label.
                    gl.useProgram(program);
                    gl.bindBuffer(GL.ARRAY_BUFFER, corners);
                    gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0);
                }

                // The label on top, near the top edge: premultiplied, and its
                // first row is its top (a negative height flips it).
                if (label) {
                    gl.blendFuncSeparate(GL.ONE, GL.ONE_MINUS_SRC_ALPHA, GL.ONE, GL.ONE_MINUS_SRC_ALPHA);
                    quad(label, cx, height - LABEL_H, LABEL_W, -LABEL_H, 0, [1, 1, 1, 1]);
                }
            }
        };
    }

    // ---- Frames -------------------------------------------------------------

    var scene = makeScene(window.__gl, window.innerWidth, window.innerHeight);
    if (scene) log('demo: scene of ' + scene.describe());

    function tick(ms) {
        frames++;
        if (frames === 1 || frames % 60 === 0) {
            log('demo: frame ' + frames + ' at ' + ms.toFixed(1) + ' ms' + (hidden ? ' (hidden)' : ''));
        }
        if (scene) scene.draw(ms / 1000, fingers);
        requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
})();
