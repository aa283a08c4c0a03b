// The editor's binary export of a skeleton (data/walker.skel) against its
// JSON twin (data/walker.json), both playing "walk" through the manager, in
// the two ways a game loads them:
// - `createWithBinaryFile` and `createWithJsonFile` with the atlas file: the
//   pages get no texture, so the nodes' debug data (region corners and bone
//   lines) is compared every frame and drawn as flat shapes on the left;
// - `_initSkeletonRenderer` with the atlas text and a patterned page, as
//   the engine's skeleton component does: drawn textured through the script
//   renderer on the right, so a wrong UV, colour or draw order shows.
// FORM (form.js, written by make_spine_skel_bundle.py) picks the twin the
// frame shows; the screenshots of the two runs are compared pixel for pixel.
require('form.js');
require('lib/batch-decoder.js');
require('lib/batch-encoder.js');
require('middleware-renderer.js');
var gl = __gl;
var A = spine.SpineAnimation, ATLAS = 'data/fixtures.atlas', PAGE = 1;
var FILES = { skel: 'data/walker.skel', json: 'data/walker.json' };
var manager = middleware.MiddlewareManager.getInstance();
var renderer = new MiddlewareRenderer(gl);

// A 64 x 64 page whose every texel differs from its neighbours.
function patternedPage() {
    var TEXTURE_2D = 0x0DE1, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401, NEAREST = 0x2600;
    var pixels = new Uint8Array(64 * 64 * 4);
    for (var y = 0; y < 64; ++y) {
        for (var x = 0; x < 64; ++x) pixels.set([x * 4, y * 4, ((x ^ y) & 15) * 16, 255], 4 * (64 * y + x));
    }
    var tex = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, tex);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, 64, 64, 0, RGBA, UNSIGNED_BYTE, pixels, 4);
    gl.texParameteri(TEXTURE_2D, 0x2801, NEAREST);
    gl.texParameteri(TEXTURE_2D, 0x2800, NEAREST);
    renderer.setTexture(PAGE, tex);
    var page = new middleware.Texture2D();
    page.setPixelsWide(64);
    page.setPixelsHigh(64);
    page.setRealTextureIndex(PAGE);
    return page;
}
var page = patternedPage();
var atlasText = jsb.FileUtils.getInstance().getStringFromFile(ATLAS);

var debugNodes = {}, texturedNodes = {}, events = { skel: [], json: [] };
['skel', 'json'].forEach(function (form) {
    var byFile = form === 'skel' ? A.createWithBinaryFile(FILES.skel, ATLAS, 1)
                                 : A.createWithJsonFile(FILES.json, ATLAS, 1);
    test.check(byFile.getSkeleton() !== null, FILES[form] + ' loads through create' +
               (form === 'skel' ? 'WithBinaryFile' : 'WithJsonFile'));
    debugNodes[form] = byFile;
    // "step" has no string: the .skel holds an empty one, the JSON none.
    byFile.setEventListener(function (entry, event) {
        events[form].push([event.data.name, event.intValue, event.floatValue, event.stringValue,
                           event.data.stringValue, event.volume, event.balance]);
    });

    var textured = new A();
    spine._initSkeletonRenderer(textured, FILES[form], atlasText, { 'fixtures.png': page }, 1 / 200);
    test.check(textured.getSkeleton() !== null, FILES[form] + ' loads through _initSkeletonRenderer');
    texturedNodes[form] = textured;

    [byFile, textured].forEach(function (node) {
        node.setDebugSlotsEnabled(true);
        node.setDebugBonesEnabled(true);
        node.setAnimation(0, 'walk', true);
        node.onEnable();
        manager.addTimer(node);
    });
});

// A cut .skel is refused by the binary reader (its text in the log), not the JSON one.
var cut = new A();
spine._initSkeletonRenderer(cut, 'data/cut.skel', atlasText, { 'fixtures.png': page }, 1);
test.equal(cut.getSkeleton(), null, 'a cut .skel loads nothing');

// [slot float count, corners of each region (4 x, y), bone float count, bone lines (2 x, y)].
function debugData(node) {
    var d = node.getDebugData(), slots = d[0], bones = d[1 + slots];
    return { slots: Array.prototype.slice.call(d, 1, 1 + slots),
             bones: Array.prototype.slice.call(d, 2 + slots, 2 + slots + bones) };
}

var program = gl.createProgram();
[[0x8B31, 'attribute vec2 p; void main() { gl_Position = vec4(p.x / 200.0 - 0.5, (p.y - 75.0) / 100.0, 0.0, 1.0); }'],
 [0x8B30, 'precision mediump float; uniform vec4 colour; void main() { gl_FragColor = colour; }']].forEach(function (s) {
    var shader = gl.createShader(s[0]);
    gl.shaderSource(shader, s[1]);
    gl.compileShader(shader);
    gl.attachShader(program, shader);
});
gl.bindAttribLocation(program, 0, 'p');
gl.linkProgram(program);
var colour = gl.getUniformLocation(program, 'colour');
var buffer = gl.createBuffer();

// Regions as filled quads, a colour per draw-order place, then the bones.
function drawDebug(data) {
    var ARRAY_BUFFER = 0x8892, FLOAT = 0x1406, TRIANGLES = 4, LINES = 1;
    var points = [];
    for (var q = 0; q + 8 <= data.slots.length; q += 8) {
        [0, 1, 2, 2, 3, 0].forEach(function (c) { points.push(data.slots[q + 2 * c], data.slots[q + 2 * c + 1]); });
    }
    var quads = points.length / 12;
    points = points.concat(data.bones);
    gl.disable(0x0BE2); // the script renderer leaves blending on
    gl.useProgram(program);
    gl.bindBuffer(ARRAY_BUFFER, buffer);
    gl.bufferData(ARRAY_BUFFER, new Float32Array(points), 0x88E8);
    gl.enableVertexAttribArray(0);
    gl.disableVertexAttribArray(1);
    gl.disableVertexAttribArray(2);
    gl.vertexAttribPointer(0, 2, FLOAT, false, 8, 0);
    for (var i = 0; i < quads; ++i) {
        gl.uniform4f(colour, (i * 73 % 256) / 255, (i * 151 % 256) / 255, (i * 199 % 256) / 255, 1);
        gl.drawArrays(TRIANGLES, i * 6, 6);
    }
    gl.uniform4f(colour, 1, 1, 1, 1);
    gl.drawArrays(LINES, quads * 6, data.bones.length / 2);
    gl.bindBuffer(ARRAY_BUFFER, null);
}

var FRAMES = 30, ticks = 0, differing = 0, segments = {}, shown = null, finished = false;
window.gameTick = function () {
    if (ticks < FRAMES) {
        ticks++;
        manager.update(1 / 60);
        var a = debugData(debugNodes.skel), b = debugData(debugNodes.json);
        var same = JSON.stringify(a) === JSON.stringify(b) &&
                   JSON.stringify(debugData(texturedNodes.skel)) === JSON.stringify(debugData(texturedNodes.json));
        differing += same ? 0 : 1;
        shown = FORM === 'skel' ? a : b;
    }
    // The pose of the last update stays on screen until the screenshot.
    gl.clearColor(0.1, 0.1, 0.2, 1);
    gl.clear(0x4000);
    drawDebug(shown);
    segments[FORM] = renderer.draw(texturedNodes[FORM].getMaterialData());
    if (ticks === FRAMES && !finished) {
        finished = true;
        test.check(shown.slots.length >= 8 && shown.bones.length === 17 * 4, 'the frame has regions and 17 bones');
        test.equal(differing, 0, 'frames whose poses differ between the .skel and the JSON');
        test.check(events.json.length > 0, 'the JSON twin raised events: ' + events.json.length);
        test.equal(events.skel, events.json, 'the events of the .skel and of the JSON');
        test.equal((events.json[0] || [])[3], '', 'an event without a string gives the empty one');
        test.check(segments[FORM] > 0, 'the textured ' + FORM + ' draws, segments: ' + segments[FORM]);
        test.equal(gl.getError(), 0, 'no GL error');
        log('drawn: ' + FORM);
        test.finish();
    }
};
