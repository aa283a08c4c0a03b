// Under --fast the run-loop clock is virtual: frames fall on a grid of the
// current preferred rate's interval, so "gameTick" gets exactly those steps
// (in whole microseconds), and performance.now reads the same clock plus the
// real time spent in the frame so far. 30 whole steps at 60 per second, then
// 30 at 40 and 30 at 30.
// A frame that reads the clock past the next grid point (on a busy machine:
// the first frame's start-up work, a compile, a slow turn) rightly starts the
// next frame at that reading; the frame after it is back on the grid. Such a
// step is checked as that, and is not one of the 30.
var rates = [60, 40, 30];
var phase = 0;
var start = -1;       // the grid's origin at this rate
var gridIndex = 0;    // the last grid point at or before the last tick
var steps = 0;        // whole steps seen at this rate
var lastReading = -1; // performance.now in the previous tick
var failures = [];

function gameTick(ms) {
    if (phase >= rates.length) return;
    var reading = performance.now();
    if (!(reading >= ms)) failures.push('performance.now ' + reading + ' before its tick ' + ms);
    var interval = 1000 / rates[phase];
    if (start < 0) {
        start = ms;
        gridIndex = 0;
    } else {
        var next = start + (gridIndex + 1) * interval;
        if (lastReading < next - 0.0015) {
            // The previous frame ended inside its interval: one whole step.
            if (Math.abs(ms - next) > 0.0015) {
                failures.push(rates[phase] + ' fps, step ' + (gridIndex + 1) + ': ' + (ms - start).toFixed(3) +
                              ' ms after the grid started, expected ' + (next - start).toFixed(3));
            }
            gridIndex++;
            steps++;
        } else {
            // It read the clock past the next grid point: this frame starts at
            // that reading (or at a later one in that frame).
            if (!(ms >= lastReading - 0.0015 && ms < lastReading + interval)) {
                failures.push(rates[phase] + ' fps: a tick at ' + ms + ' after a frame that read ' + lastReading);
            }
            gridIndex = Math.floor((ms - start) / interval + 1e-6);
        }
    }
    lastReading = reading;
    if (steps < 30) return;
    test.equal(failures, [], rates[phase] + ' per second: every step one interval');
    failures = [];
    phase++;
    if (phase === rates.length) {
        test.finish();
        close();
        return;
    }
    jsb.setPreferredFramesPerSecond(rates[phase]);
    start = ms;
    gridIndex = 0;
    steps = 0;
}
