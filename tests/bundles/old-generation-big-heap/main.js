// A game holding a big world (300,000 objects, some 60 MB of script heap:
// more than the frame loop collects itself) that replaces 20 of them a
// frame besides 3,000 short-lived objects. A replaced object lived through
// many quick (eden) collections, so the old generation keeps taking
// garbage, which only a full collection empties; the collector's own full
// collections come once the old generation about doubled, and its timer,
// paced by what the last full collection freed, seldom. The resident size
// must level off: at the end within MOST_GROWTH_MIB of the most it reached
// in the second of five periods of 3600 frames. Runs with the test hooks.
var LIVE = 300000, REPLACED = 20, SHORT_LIVED = 3000, PERIOD = 3600, FRAMES = 5 * PERIOD, MOST_GROWTH_MIB = 12;
var world = new Array(LIVE);
for (var i = 0; i < LIVE; i++) {
    world[i] = { id: i, name: 'entity-' + i, hp: 100, tags: [i & 7, i & 15], next: i > 0 ? world[i - 1] : null };
}
var frame = 0, replacing = 0, sink = null, settledKiB = 0;
function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    frame++;
    var events = [];
    for (var k = 0; k < SHORT_LIVED; k++) events.push({ frame: frame, k: k });
    sink = events[frame % SHORT_LIVED];
    for (var r = 0; r < REPLACED; r++) {
        replacing = (replacing + 7919) % LIVE;
        var was = world[replacing];
        var fresh = { id: replacing, name: 'entity-' + replacing + '-' + frame, hp: frame & 255,
                      tags: [replacing & 7, frame & 15], next: was.next };
        world[replacing] = fresh;
        if (replacing + 1 < LIVE) world[replacing + 1].next = fresh;
    }
    if (frame > PERIOD && frame <= 2 * PERIOD) settledKiB = Math.max(settledKiB, __testResidentKiB());
    if (frame % PERIOD === 0) log('frame ' + frame + ', resident ' + (__testResidentKiB() / 1024).toFixed(1) + ' MiB');
    if (frame < FRAMES) return;
    var endKiB = __testResidentKiB();
    test.check(endKiB - settledKiB <= MOST_GROWTH_MIB * 1024, 'the resident size grew by ' +
               ((endKiB - settledKiB) / 1024).toFixed(1) + ' MiB after the second period, at most ' + MOST_GROWTH_MIB);
    test.finish();
    close();
}
