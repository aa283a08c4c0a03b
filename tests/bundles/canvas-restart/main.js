// A canvas's buffer callback belongs to its engine generation: once a new
// generation started, no callback of an old one runs (the runner checks
// that every "generation <id> tick" line names the newest generation).
var id = Math.floor(Math.random() * 1e9).toString(36);
log('generation ' + id + ' started');
var ctx = new jsb.CanvasRenderingContext2D(16, 16);
ctx._setCanvasBufferUpdatedCallback(function () { log('generation ' + id + ' tick: canvas callback'); });
ctx.fillStyle = 'blue';
var ticks = 0;
function gameTick() {
    ticks++;
    ctx.fillRect(0, 0, 2, 2);
    if (ticks === 2) __restartVM();
}

// Loaded fonts and the names they were loaded under outlive the generation:
// the first loads FreeSans as "Title", later ones find it loaded already
// (null) and "Title" still draws with it.
var loaded = jsb.loadFont('Title', "url('/usr/share/fonts/truetype/freefont/FreeSans.ttf')");
var probe = new jsb.CanvasRenderingContext2D(8, 8);
probe.font = '30px Title';
var titleWidth = probe.measureText('Hamburgefonts').width;
probe.font = '30px FreeSans';
var freeSansWidth = probe.measureText('Hamburgefonts').width;
log('loadFont gave ' + loaded + ', Title ' + (titleWidth === freeSansWidth ? 'is' : 'is not') + ' FreeSans');
