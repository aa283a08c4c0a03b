// gameTick runs once a frame with the milliseconds since the engine started,
// never going back (fast frames may share a microsecond); performance.now
// uses the same clock. The engine keeps calling the gameTick it found first.
var ticks = [];
var done = false;
test.equal(typeof jsb, 'object', 'the jsb object exists before main.js');
test.equal(window.innerWidth, 750, 'window width in pixels');
test.equal(window.innerHeight, 1334, 'window height in pixels');

function gameTick(ms) {
    if (done) return;
    ticks.push(ms);
    if (ticks.length < 30) return;
    done = true;
    var increasing = true;
    for (var i = 1; i < ticks.length; i++) increasing = increasing && ticks[i] >= ticks[i - 1];
    test.check(increasing && ticks[29] > ticks[0], 'tick times increase: ' + ticks.join(','));
    test.check(ticks[0] >= 0 && ticks[0] < 10000, 'first tick soon after start: ' + ticks[0]);
    var now = performance.now();
    test.check(now >= ticks[29] && now - ticks[29] < 1000, 'performance.now on the tick clock: ' + now);
    test.finish();
}
