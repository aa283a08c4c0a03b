// Under --fast, performance.now moves inside a frame: the frame's virtual
// time plus the real time spent in the frame so far. So a time-sliced loop,
// as games write for loading, ends as it does in a real-time run, a 400 ms
// wait inside one frame included; the clock never goes back, and a frame that
// read past its interval pushes the next frame's start (gameTick's
// milliseconds) to at least that reading. Date.now is the wall clock; each
// loop also stops after a few real seconds, so a clock that stands still
// fails here instead of hanging the run.
var frame = 0;
var lastReading = -1;
var lastTick = -1;
var backwards = [];
var waitEnd = -1;
var ticks = [];

function read() {
    var now = performance.now();
    if (now < lastReading) backwards.push(lastReading.toFixed(3) + ' then ' + now.toFixed(3));
    lastReading = now;
    return now;
}

// Calls `work` until `ms` of performance.now have passed, or 3 s of the wall clock.
function slice(ms) {
    var t0 = read();
    var d0 = Date.now();
    var calls = 0;
    while (read() - t0 < ms) {
        calls++;
        if (Date.now() - d0 > 3000) return {ended: false, calls: calls, real: Date.now() - d0};
    }
    return {ended: true, calls: calls, real: Date.now() - d0};
}

function gameTick(ms) {
    frame++;
    if (ms < lastTick) backwards.push('gameTick ' + lastTick + ' then ' + ms);
    if (lastReading >= 0 && ms < lastReading) backwards.push('gameTick ' + ms + ' behind the reading ' + lastReading);
    lastTick = ms;
    ticks.push(ms);
    read();
    if (frame === 3) {
        var five = slice(5);
        test.check(five.ended, 'a 5 ms slice ends (' + five.calls + ' calls, ' + five.real + ' ms real)');
    } else if (frame === 5) {
        var long = slice(400);
        test.check(long.ended, 'a 400 ms wait inside one frame ends (' + long.real + ' ms real)');
        test.check(long.real >= 399, 'it took the real time it waited for: ' + long.real + ' ms');
        waitEnd = lastReading;
    } else if (frame === 6) {
        test.check(ms >= waitEnd, 'the frame after the wait starts at or after its last reading: ' +
                   ms.toFixed(3) + ' >= ' + waitEnd.toFixed(3));
        test.check(ms - ticks[ticks.length - 2] >= 400, 'the long frame pushed gameTick by its length');
    } else if (frame === 10) {
        // Short frames again: one interval each.
        var steps = [];
        for (var i = ticks.length - 3; i < ticks.length; ++i) {
            var step = ticks[i] - ticks[i - 1];
            if (Math.abs(step - 1000 / 60) > 0.002) steps.push(step.toFixed(3));
        }
        test.equal(steps, [], 'then one frame interval per frame');
        test.equal(backwards, [], 'the clock never went back');
        test.finish();
    }
}
