// Every engine start, the first and each restart (__restartVM, as a hot
// update asks for), ends with a measured full collection before its first
// frame and starts the collector's timers afresh; the frame loop's first
// periodic collection then follows that measurement: synchronous only when
// the start-up's time says one fits between frames (20 ms), else the
// collector's concurrent one. The first two generations restart at their
// fifth frame; the third runs past its first period.
var PERIOD = 3600, RESTARTS = 2;
var garbage = [];
for (var i = 0; i < 20000; i++) garbage.push({ i: i, text: 'start-up ' + i });
garbage = null;
var frame = 0, generation = 0, before = null;

function gameTick() {
    frame++;
    var c = __testCollector();
    if (frame === 1) {
        generation = c.startCollections;
        log('generation ' + generation + ' started: ' + JSON.stringify(c));
        test.check(c.estimateMs >= 0, 'generation ' + generation + ': the start-up collection was measured');
        test.check(c.framesSinceFull <= 1, 'generation ' + generation + ': its timers start afresh (' +
                   c.framesSinceFull + ' frames since a full collection)');
    }
    if (generation <= RESTARTS) {
        if (frame === 5) {
            test.finish();
            __restartVM();
        }
        return;
    }
    if (frame === PERIOD - 1) before = c;
    if (frame !== PERIOD + 1) return;
    test.equal(generation, RESTARTS + 1, 'the start-up collections counted');
    var fits = before.estimateMs <= 20;
    test.equal([c.synchronous - before.synchronous, c.concurrent - before.concurrent], fits ? [1, 0] : [0, 1],
               'the first period\'s collection as the start-up\'s ' + before.estimateMs.toFixed(1) + ' ms say');
    test.finish();
    close();
}
