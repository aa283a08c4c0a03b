// A game that keeps a large world in script objects: 2,000,000 small live
// objects (about 400 MB of script heap), each with a string, a small array
// and a link, made before the first frame. Each frame makes 3,000
// short-lived objects (a frame's events and vectors), moves 1,000 entities
// (numbers stored in place) and clears the screen. The soak
// (`make soak-big-heap`) plays it in real time: the collector must never
// stop a frame for the whole heap, and the resident size must level off.
// With BIG_HEAP_REPLACED set (bench/big-heap-old-garbage), that many world
// objects are also replaced a frame: each lived through many collections,
// so the old generation keeps taking garbage. BIG_HEAP_LIVE sets the
// world's size (bench/mid-heap-old-garbage: about 35 MB).
(function () {
    var gl = window.__gl;
    var LIVE = typeof BIG_HEAP_LIVE === 'number' ? BIG_HEAP_LIVE : 2000000, MOVED = 1000, SHORT_LIVED = 3000, COLOR_BUFFER_BIT = 0x4000;
    var REPLACED = typeof BIG_HEAP_REPLACED === 'number' ? BIG_HEAP_REPLACED : 0;

    var world = new Array(LIVE);
    for (var i = 0; i < LIVE; i++) {
        world[i] = { id: i, name: 'entity-' + i, x: i % 1000, y: (i / 1000) | 0, hp: 100, tags: [i & 7, i & 15],
                     next: i > 0 ? world[i - 1] : null };
    }
    log('big-heap: ' + LIVE + ' live objects made');

    var frame = 0, cursor = 0, replacing = 0, sink = null;
    window.gameTick = function () {
        frame++;
        var events = [];
        for (var k = 0; k < SHORT_LIVED; k++) events.push({ type: 'move', frame: frame, k: k, v: [k, -k] });
        sink = events[(frame * 7) % SHORT_LIVED];
        for (var m = 0; m < MOVED; m++) {
            cursor = (cursor + 7919) % LIVE;
            var e = world[cursor];
            e.x = (e.x + 1) % 1000;
            e.hp = frame & 255;
        }
        for (var r = 0; r < REPLACED; r++) {
            replacing = (replacing + 104729) % LIVE;
            var was = world[replacing];
            var fresh = { id: replacing, name: 'entity-' + replacing + '-' + frame, x: was.x, y: was.y, hp: 100,
                          tags: [replacing & 7, frame & 15], next: was.next };
            world[replacing] = fresh;
            if (replacing + 1 < LIVE) world[replacing + 1].next = fresh;
        }
        gl.clearColor((frame % 120) / 120, 0.2, 0.3, 1);
        gl.clear(COLOR_BUFFER_BIT);
        if (frame % 3600 === 0) log('big-heap: frame ' + frame + ', ' + sink.type);
    };
})();
