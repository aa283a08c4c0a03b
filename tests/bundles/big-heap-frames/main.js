// A game holding a big script heap (300,000 live objects, about 50 MB) is
// never stopped for a whole collection by the frame loop: past frame 3600
// (when the engine collects a small heap itself, see old-generation) the
// collector's log shows no synchronous collection's sweep ("Full sweep",
// REJECTed by the test), while the game allocates a little each frame and
// objects it drops are still collected by the collector's own collections.
// Runs with JSC_logGC=1.
var LIVE = 300000, FRAMES = 3700;
var world = [];
for (var i = 0; i < LIVE; i++) world.push({ id: i, name: 'entity-' + i, tags: [i & 7, i & 15] });
var frame = 0, churn = null;
function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    frame++;
    churn = [];
    for (var k = 0; k < 500; k++) churn.push({ frame: frame, k: k });
    world[frame % LIVE].hp = frame;
    if (frame < FRAMES) return;
    log('frame ' + FRAMES + ' reached with ' + world.length + ' live objects');
    close();
}
