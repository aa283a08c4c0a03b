// An image decode takes real time, and fast frames must not run ahead of it:
// while it is in flight the run loop's real-time hold keeps virtual time from
// advancing faster than the wall clock, so the decode finishes within as many
// frames as it would in real time. The image is a large noisy PNG written
// here first. Date.now is the wall clock; performance.now the virtual one,
// which adds the real time spent in the frame so far: so each span reads
// performance.now inside Date.now's (at the start after it, at the end
// before it), or a pause of this thread between the two readings would
// count as virtual time and not as wall time.
var SIDE = 1024;
var path = jsb.FileUtils.getInstance().getWritablePath() + 'decode-hold.png';
var pixels = new Uint8Array(SIDE * SIDE * 4);
var seed = 2463534242;
for (var i = 0; i < pixels.length; i += 4) {
    seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
    pixels[i] = seed & 255; pixels[i + 1] = (seed >>> 8) & 255; pixels[i + 2] = (seed >>> 16) & 255;
    pixels[i + 3] = 255;
}
test.check(jsb.saveImageData(pixels, SIDE, SIDE, path), 'the test image is written');
pixels = null;

var started = false;
var frames = 0;
var wallStart = 0;
var virtualStart = 0;

function gameTick() {
    if (started) {
        frames++;
        return;
    }
    started = true;
    wallStart = Date.now();
    virtualStart = performance.now();
    jsb.loadImage(path, function (image) {
        var virtual = performance.now() - virtualStart;
        var wall = Date.now() - wallStart;
        test.check(image && image.width === SIDE, 'the image is decoded');
        // Delivered at the first frame after the decode: up to one interval
        // after it, plus the wall clock's millisecond steps.
        var interval = 1000 / 60;
        test.check(virtual <= wall + interval + 2,
                   'virtual time did not run ahead: ' + virtual.toFixed(1) + ' ms virtual, ' + wall + ' ms real, ' +
                   frames + ' frames');
        log('decode: ' + wall + ' ms real, ' + virtual.toFixed(1) + ' ms virtual, ' + frames + ' frames');
        jsb.FileUtils.getInstance().removeFile(path);
        test.finish();
    });
}
