// Under --fast the run-loop clock is virtual: each frame is one frame
// interval of the current preferred rate later, so "gameTick" gets exactly
// those steps (in whole microseconds), and performance.now reads the same
// clock plus the real time spent in the frame so far (a fraction of an
// interval here). 30 frames at 60 per second, then 30 at 40 and 30 at 30.
var rates = [60, 40, 30];
var phase = 0;
var start = -1;
var frames = 0;
var failures = [];

function gameTick(ms) {
    if (phase >= rates.length) return;
    var reading = performance.now();
    if (!(reading >= ms && reading - ms < 1000 / rates[phase])) {
        failures.push('performance.now ' + reading + ' at tick ' + ms);
    }
    if (start < 0) {
        start = ms;
        return;
    }
    frames++;
    var interval = 1000 / rates[phase];
    // Whole microseconds of the virtual time since the engine started.
    var expected = start + frames * interval;
    if (Math.abs(ms - expected) > 0.0015) {
        failures.push(rates[phase] + ' fps, frame ' + frames + ': ' + (ms - start).toFixed(3) + ' ms after the rate changed, expected ' + (expected - start).toFixed(3));
    }
    if (frames < 30) return;
    test.equal(failures, [], rates[phase] + ' per second: every step one interval');
    failures = [];
    phase++;
    if (phase === rates.length) {
        test.finish();
        return;
    }
    jsb.setPreferredFramesPerSecond(rates[phase]);
    start = ms;
    frames = 0;
}
