// A font folder whose one file by a font's name is no font (fontconfig
// refuses it, read whole): the folder gave every font it holds, so the fonts
// are not read again, at the first text or later. Text on four frames.
require('jsb-adapter/steps.js');

var frame = 0;
everyFrame(function () {
    var ctx = new jsb.CanvasRenderingContext2D(100, 30);
    ctx.font = '20px DejaVu Sans';
    test.check(ctx.measureText('Hamburgefonts').width > 50, 'text is measured on frame ' + frame);
    if (++frame < 4) return true;
    test.finish();
    return false;
});
