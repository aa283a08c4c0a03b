// jsb.loadImage over http from the fixture server, which serves the writable
// path's "served/" folder (images written here first with saveImageData):
// PNG and JPEG give the pixels of the same file loaded from disk; an error
// page is a body that does not decode (the callback without an argument); an
// empty body or a failed download calls nothing. Each prints its line
// (checked by the runner, in this order).
require('jsb-adapter/peer.js');

var files = jsb.FileUtils.getInstance();
var served = files.getWritablePath() + 'served/';

var waiting = [];
function after(ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); }
function when(cond, what, fn) {
    var until = Date.now() + 30000;
    (function poll() {
        if (cond()) { fn(); return; }
        if (Date.now() > until) { test.check(false, 'timed out waiting for ' + what); fn(); return; }
        after(10, poll);
    })();
}
function gameTick() {
    var now = performance.now();
    var due = waiting.filter(function (w) { return w.at <= now; });
    waiting = waiting.filter(function (w) { return w.at > now; });
    due.forEach(function (w) { w.fn(); });
}
function requested(path) {
    return peer.log().some(function (l) { return JSON.parse(l).path === path; });
}
function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
}

// 37 × 23 RGBA with every alpha, odd sizes on purpose.
var W = 37, H = 23;
var pixels = new Uint8Array(W * H * 4);
for (var i = 0; i < W * H; i++) {
    pixels[i * 4] = (i * 7) & 0xff;
    pixels[i * 4 + 1] = (i * 13 + 50) & 0xff;
    pixels[i * 4 + 2] = (i * 29 + 100) & 0xff;
    pixels[i * 4 + 3] = 255;
}
files.createDirectory(served);
test.check(jsb.saveImageData(pixels, W, H, served + 'picture.png'), 'wrote picture.png');
test.check(jsb.saveImageData(pixels, W, H, served + 'picture.jpg'), 'wrote picture.jpg');

// Loads path and, in the same call, records the outcome into into[key].
function load(path, into, key) {
    jsb.loadImage(path, function (image) { into[key] = arguments.length === 0 ? 'no argument' : image; });
}

var cases = [];
function testCase(name, fn) { cases.push({ name: name, fn: fn }); }
function next() {
    var c = cases.shift();
    if (!c) { test.finish(); close(); return; }
    log('case: ' + c.name);
    c.fn(function () { after(0, next); });
}
after(0, next);

testCase('PNG and JPEG over http', function (done) {
    var got = {};
    load(peer.url('/picture.png'), got, 'png');
    load(peer.url('/picture.jpg'), got, 'jpg');
    load(served + 'picture.jpg', got, 'localJpg');
    when(function () { return got.png && got.jpg && got.localJpg; }, 'three images', function () {
        test.equal([got.png.width, got.png.height, got.png.glFormat], [W, H, 6408], 'the PNG\'s size and format');
        test.check(sameBytes(got.png.data, pixels), 'the PNG\'s pixels are the ones saved');
        test.equal([got.jpg.width, got.jpg.height], [W, H], 'the JPEG\'s size');
        test.check(sameBytes(got.jpg.data, got.localJpg.data), 'the JPEG decodes as the same file from disk');
        done();
    });
});

testCase('an error page: the callback without an argument', function (done) {
    var got = {};
    load(peer.url('/status/404'), got, 'page');
    when(function () { return got.page !== undefined; }, 'the error page', function () {
        test.equal(got.page, 'no argument', 'called with no argument');
        done();
    });
});

// Each is followed by a load that completes: the one before has had its turn by then.
testCase('an empty body: no callback', function (done) {
    var got = {};
    load(peer.url('/status/404?empty=1'), got, 'empty');
    when(function () { return requested('/status/404?empty=1'); }, 'the request', function () {
        load(peer.url('/picture.png'), got, 'after');
        when(function () { return got.after; }, 'the later load', function () {
            test.equal(got.empty, undefined, 'not called back');
            done();
        });
    });
});

testCase('a failed download: no callback', function (done) {
    var got = {};
    load('http://127.0.0.1:1/refused.png', got, 'refused');
    after(100, function () {
        load(peer.url('/picture.png'), got, 'after');
        when(function () { return got.after; }, 'the later load', function () {
            test.equal(got.refused, undefined, 'not called back');
            done();
        });
    });
});
