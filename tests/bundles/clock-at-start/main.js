// performance.now() on the first line of main.js: the time since the engine
// started, near 0, at the first start and after a restart asked by a frame
// that ran two seconds long. The first generation leaves its reading in the
// writable folder for the second, which judges both. The bound leaves room
// for a busy machine (the first start's own work took 400 ms under a full
// test run). Counted wrongly, the time before the start added the making of
// the script engine (most of a second on a busy machine) at the first start
// and the whole long frame after the restart.
var atStart = performance.now();
var files = jsb.FileUtils.getInstance();
var mark = files.getWritablePath() + 'first-reading';
var near = 1000; // ms

if (!files.isFileExist(mark)) {
    log('first generation: performance.now ' + atStart.toFixed(1));
    files.writeStringToFile(String(atStart), mark);
    var frame = 0;
    var gameTick = function () {
        if (++frame !== 3) return;
        var from = performance.now();
        while (performance.now() - from < 2000) {
        }
        __restartVM();
    };
} else {
    log('second generation: performance.now ' + atStart.toFixed(1));
    var first = Number(files.getStringFromFile(mark));
    test.check(first >= 0 && first < near, 'at the first start: ' + first);
    test.check(atStart >= 0 && atStart < near, 'after the restart in a long frame: ' + atStart);
    var gameTick = function () { test.finish(); };
}
