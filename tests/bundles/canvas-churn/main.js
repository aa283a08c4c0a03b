// Text labels drawn on canvases made and dropped each frame, as games make
// them for scores and names: 20 canvases of 256 x 64 a frame (64 KiB of
// pixels each, and cairo's and the text layout's objects beside them), 500
// frames. The script objects are small; what each canvas holds natively must
// bring the collector, so the resident size at the end is within
// MOST_GROWTH_MIB of the one at 10 %: 4 MiB seen on an idle machine, up to
// 30 with 16 runs at once on 8 cores (late collections raise malloc's
// high-water mark); 1.2 GiB when nothing counts the pixels. Runs with the
// test hooks.
require('jsb-adapter/resident.js');

var FRAMES = 500, PER_FRAME = 20, TENTH = FRAMES / 10, MOST_GROWTH_MIB = 48;
var frame = 0;

function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    for (var i = 0; i < PER_FRAME; i++) {
        var label = new jsb.CanvasRenderingContext2D(256, 64);
        label.font = '20px sans-serif';
        label.fillText('score ' + (frame * PER_FRAME + i), 4, 30);
    }
    // A canvas that grows keeps counting what it holds.
    var grown = new jsb.CanvasRenderingContext2D(16, 16);
    grown._width = 512;
    grown._height = 256;
    grown.fillRect(0, 0, 512, 256);
    frame++;
    if (frame === TENTH) resident.early();
    if (frame === FRAMES) resident.checkAndFinish(MOST_GROWTH_MIB);
}
