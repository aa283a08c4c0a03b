// Index accessors a script or library defines on Array.prototype see nothing
// of the engine's own bookkeeping and change none of its answers: objects
// made, bound, dropped and collected while the accessors are there come back
// as the script left them. The script itself stores no array elements while
// the accessors stand (their setters would take them). Runs with the test
// hooks.
var gl = __gl;
var TEXTURE_2D = 0x0DE1, ARRAY_BUFFER = 0x8892;
var INDEXES = 20000;
var seen = {calls: 0, weakRef: false, engineObject: false};

require('jsb-adapter/index-accessors.js');
function install() {
    indexAccessors.install(INDEXES, function (v) {
        seen.calls++;
        if (typeof WeakRef === 'function' && v instanceof WeakRef) seen.weakRef = true;
        if (v && typeof v === 'object' && !(v instanceof WeakRef)) seen.engineObject = true;
    });
}
function uninstall() { indexAccessors.remove(INDEXES); }
function garbage() {
    var chain = null;
    for (var j = 0; j < 200000; j++) chain = {next: chain, j: j};
    return chain !== null;
}

var held = null;
var frame = 0;
var steps = [
    function makeAndBind() {
        install();
        held = gl.createTexture();
        held.expando1 = 'held';
        gl.bindTexture(TEXTURE_2D, held);
        var buffer = gl.createBuffer();
        buffer.expando1 = 'bound only';
        gl.bindBuffer(ARRAY_BUFFER, buffer);
        buffer = null;
        for (var k = 0; k < 100; k++) gl.createTexture(); // dropped at once
        garbage();
    },
    function readBack() {
        garbage();
        __testCollectGarbage();
        var texture = gl.getParameter(0x8069);
        var buffer = gl.getParameter(0x8894);
        var fileUtils = jsb.FileUtils.getInstance();
        uninstall();
        test.equal(seen.calls, 0, 'no index setter of Array.prototype is called by the engine');
        test.check(!seen.weakRef, 'no WeakRef of the engine reaches the script');
        test.check(texture === held && texture.expando1 === 'held', 'the held, bound texture reads back itself');
        test.check(buffer !== null && buffer.expando1 === 'bound only', 'the bound buffer reads back with its expando');
        test.check(fileUtils !== null && typeof fileUtils.getWritablePath() === 'string', 'FileUtils answers');
    },
];

// Its own runner: the shared one stores array elements, which the
// accessors would take.
function gameTick() {
    if (frame < steps.length) {
        steps[frame++]();
        return;
    }
    test.finish();
    close();
}
