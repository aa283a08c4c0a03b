// Objects that lived through a few quick (eden) collections move to the
// collector's old generation, which only a full collection empties. A game
// that allocates little brings a full collection by allocation only after
// an hour or more, so what it dropped there (a frame's messages and events,
// caught alive by a quick collection) kept growing the resident size. The
// engine runs a full collection itself every 3600 frames: objects kept over
// many quick collections and then dropped are gone within that many frames,
// while the game goes on allocating a little each frame.
// With HELD_BUFFER_BYTES set (old-generation-held-buffer), the game also
// keeps that much typed-array storage (sound or level data), written once:
// it is no cell the collector marks, so the same collection is due.
// The period's collection comes at frame PERIOD: synchronous, or where no
// synchronous one fits (a loaded machine), the collector's concurrent one,
// which ends some frames later; CHECK bounds that.
var HELD = 60, PERIOD = 3600, CHECK = PERIOD + 600;
var heldBuffer = typeof HELD_BUFFER_BYTES === 'number' ? new Uint8Array(HELD_BUFFER_BYTES).fill(7) : null;
var frame = 0, kept = [], ref = null, churn = null;

function gameTick() {
    if (frame === CHECK) return; // close() ends the run after this frame
    frame++;
    // Garbage each frame, much while the objects are held (quick collections
    // move them to the old generation), then a little, as a quiet game makes.
    churn = [];
    for (var i = 0, n = frame <= HELD ? 2000 : 20; i < n; i++) churn.push({ n: i, text: 'frame ' + frame + ' item ' + i });
    if (frame <= HELD) {
        for (var j = 0; j < 20; j++) kept.push({ frame: frame, text: '{"frame":' + frame + ',"n":' + j + '}' });
    }
    if (frame === HELD) {
        ref = new WeakRef(kept[0]);
        kept = null;
        log('dropped');
    }
    if (frame > PERIOD && (ref.deref() === undefined || frame === CHECK)) {
        test.check(ref.deref() === undefined,
                   'an object held over ' + HELD + ' frames of quick collections and dropped is collected within ' +
                       (CHECK - HELD) + ' frames');
        log('collected by frame ' + frame);
        test.finish();
        frame = CHECK;
        close();
    }
}
