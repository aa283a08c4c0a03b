// Canvas objects and their buffer callbacks under collection. Runs with the
// test hooks (GAME_RUNTIME_TEST_HOOKS=1): __testCollectGarbage collects at once.
var C = jsb.CanvasRenderingContext2D;
var bare, replaced, selfHeld, kept;
var selfCalls = 0;
// Canvas natives alive before this script made any (__testNonRefNativeCount).
var natives = __testNonRefNativeCount();

(function () {
    // Constructors that fail make no native object.
    [function () { new C(1); }, function () { new C(100, 'x'); }].forEach(function (make) {
        try { make(); test.check(false, 'a refused argument list made an object'); } catch (e) { test.check(e instanceof TypeError, 'fails: ' + e); }
    });
    test.equal(__testNonRefNativeCount(), natives, 'a failed constructor makes no native');

    bare = new WeakRef(new C(8, 8));

    var r = new C(8, 8);
    r._setCanvasBufferUpdatedCallback(function () { log('the replaced callback ran'); });
    r._setCanvasBufferUpdatedCallback(42);
    r.fillRect(0, 0, 1, 1);
    replaced = new WeakRef(r);

    // Reachable only through its own callback, which the canvas roots.
    var s = new C(8, 8);
    s._setCanvasBufferUpdatedCallback(function (data) {
        selfCalls++;
        test.equal(data.length, 8 * 8 * 4, 'the self-held canvas hands over its buffer');
        test.check(this === s, 'with itself as this');
    });
    selfHeld = new WeakRef(s);

    var g = new jsb.CanvasGradient();
    kept = new WeakRef(g);
    test.equal(__testNonRefNativeCount(), natives + 4, 'three canvases and a gradient');
})();

var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        __testCollectGarbage();
    } else if (frame === 2) {
        test.equal(bare.deref(), undefined, 'a canvas without a callback is collected');
        test.equal(replaced.deref(), undefined, 'a canvas whose callback a non-function replaced is collected');
        test.equal(kept.deref(), undefined, 'a gradient is collected');
        test.equal(__testNonRefNativeCount(), natives + 1, 'their natives are deleted, the self-held one stays');
        var s = selfHeld.deref();
        test.check(s !== undefined, 'a canvas held by its own callback survives the collection');
        if (s) {
            s.fillRect(0, 0, 1, 1);
            test.equal(selfCalls, 2, 'and still calls it');
            s._setCanvasBufferUpdatedCallback(undefined);
        }
        s = null;
    } else if (frame >= 3) {
        // The collector scans the stack conservatively: a stale slot of an
        // earlier frame can keep the canvas one collection longer, so allow
        // a few.
        __testCollectGarbage();
        if (selfHeld.deref() !== undefined && frame < 12) return;
        test.equal(selfHeld.deref(), undefined, 'once the callback is replaced, the canvas goes too');
        test.equal(__testNonRefNativeCount(), natives, 'with its native');
        test.finish();
    }
}
