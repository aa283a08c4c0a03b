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
