// Records what the game's own clocks say: the milliseconds "gameTick" gets
// and performance.now(). The native test reads window.rateProbe.
window.rateProbe = { tick: 0, perf: 0, ticks: 0 };

function gameTick(ms) {
    rateProbe.tick = ms;
    rateProbe.perf = performance.now();
    rateProbe.ticks++;
}
