// A game whose old generation keeps taking garbage, run with the collector's
// heap unknown (ENGINE_COLLECTOR_HEAP_PROBE=off: the probe finds no place,
// as with another build of the library). The frame loop then has no
// reading: it must not stop a frame for a synchronous collection of a heap
// it cannot size, and the old generation must still be emptied, by the
// collector's own concurrent collections. A world of WORLD_LIVE objects
// (35 MB here; 400 MB in collector-heap-unknown-big) in arrays of 1,000,
// REPLACED of them replaced a frame; the one replaced at the first frame
// must be collected by frame CHECK (three of the frame loop's periods: on
// virtual time a period passes in about a second, and the collections it
// brings are paced in real time too), the engine must run no synchronous
// collection, at the start either, and its own work for the collector must
// never hold the start's end or a frame 50 ms or more.
var LIVE = typeof WORLD_LIVE === 'number' ? WORLD_LIVE : 175000, SHORT_LIVED = 500;
var REPLACED = typeof WORLD_REPLACED === 'number' ? WORLD_REPLACED : 20;
var CHECK = 3 * 3600 + 60, CHUNK = 1000;
var world = [];
for (var c = 0; c < LIVE / CHUNK; c++) {
    var chunk = new Array(CHUNK);
    for (var k = 0; k < CHUNK; k++) {
        var i = c * CHUNK + k;
        chunk[k] = { id: i, name: 'entity-' + i, hp: 100, tags: [i & 7, i & 15], next: null };
    }
    world.push(chunk);
}
function at(i) { return world[(i / CHUNK) | 0][i % CHUNK]; }
var frame = 0, replacing = 0, sink = null, ref = null;
function replace(i) {
    var was = at(i);
    world[(i / CHUNK) | 0][i % CHUNK] = { id: i, name: 'entity-' + i + '-' + frame, hp: frame & 255,
                                           tags: [i & 7, frame & 15], next: was.next };
}
window.gameTick = function () {
    if (frame === CHECK) return; // close() ends the run after this frame
    frame++;
    if (frame === 1) {
        ref = new WeakRef(at(LIVE / 2));
        replace(LIVE / 2);
    }
    var events = [];
    for (var e = 0; e < SHORT_LIVED; e++) events.push({ frame: frame, e: e });
    sink = events[frame % SHORT_LIVED];
    for (var r = 0; r < REPLACED; r++) {
        replacing = (replacing + 7919) % LIVE;
        replace(replacing);
    }
    if (frame < CHECK) return;
    var collector = __testCollector();
    test.check(!collector.heapKnown, 'the heap is unknown');
    test.check(ref.deref() === undefined, 'a world object replaced at the first frame is collected within ' + CHECK +
               ' frames');
    test.check(collector.synchronous === 0, 'no synchronous collection (' + collector.synchronous + ')');
    // Less the time the engine's thread waited for a core: on a loaded
    // machine (a whole test run beside other work) a request of some 5 ms
    // stretched to 50 ms. A wait on the collector's own threads counts.
    test.check(collector.startStopOwnMs < 50, 'the start-up\'s end held nothing for the collector 50 ms or more (' +
               collector.startStopOwnMs.toFixed(1) + ' ms, ' + collector.startStopMs.toFixed(1) + ' ms in all)');
    test.check(collector.longestStopOwnMs < 50, 'the frame loop held no frame for the collector 50 ms or more (' +
               collector.longestStopOwnMs.toFixed(1) + ' ms, ' + collector.longestStopMs.toFixed(1) + ' ms in all)');
    if (typeof OWN_FULL_COLLECTIONS !== 'undefined') {
        // The collector's own full collections come more often than the
        // periods: each starts the period again, so the frame loop asks for
        // fewer than one a period (none after the start's when the machine
        // is quiet; a period without a sign seen, beside a loaded build).
        test.check(collector.fullCollectionsSeen >= 1, 'the collector\'s own full collections are seen (' +
                   collector.fullCollectionsSeen + ')');
        test.check(collector.concurrent < collector.startCollections + 3,
                   'fewer full collections asked for than periods (' + collector.concurrent + ')');
    }
    log('collector: ' + JSON.stringify(collector));
    test.finish();
    close();
};
