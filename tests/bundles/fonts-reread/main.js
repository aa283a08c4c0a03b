// The fonts while the file system answers the first listing of the CJK font
// folder as interrupted (interrupting_preload.c), at the first text: the
// canvas's CJK text is measured and drawn with Noto Sans CJK at the next
// frame. The font configuration holds DejaVu and the Noto folder only.
require('jsb-adapter/steps.js');

var C = jsb.CanvasRenderingContext2D;
var text = '\u4e2d\u6587\u5b57\u4f53';  // four ideographs, one em each

// The first text of the run: fontconfig reads its folders now.
var ctx = new C(100, 30);
ctx.font = '20px Noto Sans CJK SC';
ctx.measureText(text);

var frame = 0;
everyFrame(function () {
    if (++frame < 2) return true;
    var drawn = new C(100, 30);
    drawn.font = '20px Noto Sans CJK SC';
    drawn.textBaseline = 'top';
    drawn.fillStyle = '#000';
    var buffer = null;
    drawn._setCanvasBufferUpdatedCallback(function (data) { buffer = data; });
    test.equal(drawn.measureText(text).width, 80, 'the text is measured with the CJK font');
    drawn.fillText(text, 0, 2);
    test.check(buffer !== null, 'the text is drawn');
    // Ink in each character's em box, none past the fourth.
    var ink = [0, 0, 0, 0, 0];
    for (var y = 0; buffer && y < 30; y++) {
        for (var x = 0; x < 100; x++) {
            if (buffer[(y * 100 + x) * 4 + 3] > 128) ink[Math.min(4, Math.floor(x / 20))]++;
        }
    }
    test.check(ink[0] > 20 && ink[1] > 20 && ink[2] > 20 && ink[3] > 20 && ink[4] === 0,
               'each character has its ink in its own em box: ' + ink);
    test.finish();
    return false;
});
