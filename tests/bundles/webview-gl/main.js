// The game keeps drawing after a WebKit web view is made and sized: each
// frame clears to another colour and reads one pixel back, before and
// after the view's first setFrame and its page load (or frame 4000 on a
// machine too loaded to finish the page by then).
var GL = {COLOR_BUFFER_BIT: 0x4000, RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, NO_ERROR: 0};
var colours = [[255, 0, 0], [0, 255, 0], [0, 0, 255]];
var view = null;
var frame = 0;
var finished = false;
var done = false;

function drawAndRead(rgb) {
    __gl.clearColor(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, 1);
    __gl.clear(GL.COLOR_BUFFER_BIT);
    var pixel = new Uint8Array(4);
    __gl.readPixels(0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, pixel);
    return Array.prototype.slice.call(pixel, 0, 3);
}

function gameTick() {
    ++frame;
    var rgb = colours[frame % colours.length];
    var seen = drawAndRead(rgb);
    if (frame === 2) {
        test.equal(JSON.stringify(seen), JSON.stringify(rgb), 'the game draws before any web view');
        view = new jsb.WebView();
        view.setOnDidFinishLoading(function () { finished = true; });
        view.setFrame(0, 0, 64, 64);
        view.loadHTMLString('<body style="background:#0f0">page</body>', 'http://127.0.0.1:1/');
        return;
    }
    if (frame === 3) test.equal(JSON.stringify(seen), JSON.stringify(rgb), 'the game draws after the web view is sized');
    if ((finished || frame === 4000) && !done) {
        done = true;
        log(finished ? 'page finished' : 'page not finished by frame 4000');
        test.equal(JSON.stringify(seen), JSON.stringify(rgb), 'the game draws later on');
        test.equal(__gl.getError(), GL.NO_ERROR, 'no GL error');
        test.finish();
    }
}
