// Each generation restarts the engine after five of its own frames. The
// runner checks that no old generation ticks once a new one has started.
var id = Math.floor(Math.random() * 1e9).toString(36);
var ticks = 0;
log('generation ' + id + ' started, performance.now ' + performance.now().toFixed(0));
jsb.onTouchStart = function () { log('generation ' + id + ' tick touched'); };
function gameTick() {
    ticks++;
    log('generation ' + id + ' tick ' + ticks);
    if (ticks === 5) __restartVM();
}
