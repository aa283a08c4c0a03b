// A game holding a big world (300,000 objects, some 60 MB of script heap:
// more than the frame loop collects itself) that replaces 20 of them a
// frame besides 3,000 short-lived objects. A replaced object lived through
// many quick (eden) collections, so it dies in the old generation, which
// only a full collection empties: the collector's own full collections come
// once that generation about doubled, and its timer, paced by what the last
// full collection freed, not after a start-up whose full collections freed
// nothing. A world object replaced at the first frame must be collected
// within two periods of 3600 frames; the resident size is logged.
var LIVE = 300000, REPLACED = 20, SHORT_LIVED = 3000, PERIOD = 3600, CHECK = 2 * PERIOD + 60;
var world = new Array(LIVE);
for (var i = 0; i < LIVE; i++) {
    world[i] = { id: i, name: 'entity-' + i, hp: 100, tags: [i & 7, i & 15], next: i > 0 ? world[i - 1] : null };
}
var frame = 0, replacing = 0, sink = null, ref = null;
function replace(index) {
    var was = world[index];
    var fresh = { id: index, name: 'entity-' + index + '-' + frame, hp: frame & 255, tags: [index & 7, frame & 15],
                  next: was.next };
    world[index] = fresh;
    if (index + 1 < LIVE) world[index + 1].next = fresh;
}
function gameTick() {
    if (frame === CHECK) return; // close() ends the run after this frame
    frame++;
    if (frame === 1) {
        ref = new WeakRef(world[LIVE / 2]);
        replace(LIVE / 2);
    }
    var events = [];
    for (var k = 0; k < SHORT_LIVED; k++) events.push({ frame: frame, k: k });
    sink = events[frame % SHORT_LIVED];
    for (var r = 0; r < REPLACED; r++) {
        replacing = (replacing + 7919) % LIVE;
        replace(replacing);
    }
    if (frame % PERIOD === 0) log('frame ' + frame + ', resident ' + (__testResidentKiB() / 1024).toFixed(1) + ' MiB');
    if (frame < CHECK) return;
    test.check(ref.deref() === undefined, 'a world object replaced at the first frame is collected within ' + CHECK +
               ' frames');
    test.finish();
    close();
}
