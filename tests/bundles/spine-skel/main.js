// The editor's binary export of a skeleton (data/walker.skel) loaded through
// `createWithBinaryFile` and its JSON twin through `createWithJsonFile`, both
// playing "walk" through the manager: every frame their debug data (region
// corners and bone lines, which need no textures) is the same. FORM
// (form.js, written by make_spine_skel_bundle.py) picks the one the frame
// shows; the screenshots of the two runs are compared pixel for pixel.
require('form.js');
var gl = __gl;
var A = spine.SpineAnimation, ATLAS = 'data/fixtures.atlas';
var nodes = { skel: A.createWithBinaryFile('data/walker.skel', ATLAS, 1),
              json: A.createWithJsonFile('data/walker.json', ATLAS, 1) };
var manager = middleware.MiddlewareManager.getInstance();
test.check(nodes.skel.getSkeleton() !== null, 'the .skel loads through createWithBinaryFile');
test.check(nodes.json.getSkeleton() !== null, 'its JSON twin loads through createWithJsonFile');
['skel', 'json'].forEach(function (form) {
    var node = nodes[form];
    node.setDebugSlotsEnabled(true);
    node.setDebugBonesEnabled(true);
    node.setAnimation(0, 'walk', true);
    node.onEnable();
    manager.addTimer(node);
});

// [slot float count, corners of each region (4 x, y), bone float count, bone lines (2 x, y)].
function debugData(node) {
    var d = node.getDebugData(), slots = d[0], bones = d[1 + slots];
    return { slots: Array.prototype.slice.call(d, 1, 1 + slots),
             bones: Array.prototype.slice.call(d, 2 + slots, 2 + slots + bones) };
}

var program = gl.createProgram();
[[0x8B31, 'attribute vec2 p; void main() { gl_Position = vec4(p.x / 100.0, (p.y - 75.0) / 100.0, 0.0, 1.0); }'],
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
function draw(data) {
    var ARRAY_BUFFER = 0x8892, FLOAT = 0x1406, TRIANGLES = 4, LINES = 1;
    var points = [];
    for (var q = 0; q + 8 <= data.slots.length; q += 8) {
        [0, 1, 2, 2, 3, 0].forEach(function (c) { points.push(data.slots[q + 2 * c], data.slots[q + 2 * c + 1]); });
    }
    var quads = points.length / 12;
    points = points.concat(data.bones);
    gl.clearColor(0.1, 0.1, 0.2, 1);
    gl.clear(0x4000);
    gl.useProgram(program);
    gl.bindBuffer(ARRAY_BUFFER, buffer);
    gl.bufferData(ARRAY_BUFFER, new Float32Array(points), 0x88E8);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, FLOAT, false, 8, 0);
    for (var i = 0; i < quads; ++i) {
        gl.uniform4f(colour, (i * 73 % 256) / 255, (i * 151 % 256) / 255, (i * 199 % 256) / 255, 1);
        gl.drawArrays(TRIANGLES, i * 6, 6);
    }
    gl.uniform4f(colour, 1, 1, 1, 1);
    gl.drawArrays(LINES, quads * 6, data.bones.length / 2);
}

var FRAMES = 30, ticks = 0, differing = 0, shown = null;
window.gameTick = function () {
    if (ticks < FRAMES) {
        ticks++;
        manager.update(1 / 60);
        var a = debugData(nodes.skel), b = debugData(nodes.json);
        differing += JSON.stringify(a) === JSON.stringify(b) ? 0 : 1;
        shown = FORM === 'skel' ? a : b;
        if (ticks === FRAMES) {
            test.check(shown.slots.length >= 8 && shown.bones.length === 17 * 4, 'the frame has regions and 17 bones');
            test.equal(differing, 0, 'frames whose poses differ between the .skel and the JSON');
            test.equal(gl.getError(), 0, 'no GL error');
            log('drawn: ' + FORM);
            test.finish();
        }
    }
    // The pose of the last update stays on screen until the screenshot.
    draw(shown);
};
