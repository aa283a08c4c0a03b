// retainChild keeps a child alive through the adapter's jsb.registerNativeRef;
// without the adapter's functions it fails and the child is collected. Runs
// with the test hooks (GAME_RUNTIME_TEST_HOOKS=1).
var gl = __gl;
var owner = {};
var kept, lost;

(function () {
    var child = gl.createTexture();
    kept = new WeakRef(child);
    test.equal(__testRefCount(child), 1, 'a new texture record has one reference');
    test.equal(__testRetainChild(owner, child), true, 'retainChild finds the adapter function');
    test.equal(__testRefCount(child), 1, 'the child is kept by script, not by a native reference');
})();
test.equal(__testRefCount({}), undefined, 'a plain object has no native reference count');

// The two failure lines of the golden.
test.equal(__testRetainChild(owner), undefined, 'a missing argument fails');
test.equal(__testRetainChild(owner, 2), undefined, 'a child that is not an object fails');

var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        __testCollectGarbage();
    } else if (frame === 2) {
        test.check(kept.deref() !== undefined, 'the retained child survives a synchronous collection');
        delete jsb.registerNativeRef;
        delete jsb.unregisterNativeRef;
        (function () {
            var child = gl.createTexture();
            lost = new WeakRef(child);
            test.equal(__testRetainChild(owner, child), false, 'retainChild fails without the adapter function');
        })();
    } else if (frame === 3) {
        // The collector scans the native stack conservatively: a call as deep
        // as the collection first overwrites the slots where the last
        // frame's calls left the child's address, which a live frame's
        // unwritten slot would otherwise still show it.
        (function scrub(n) { var pair = [n, n + 1]; return n ? scrub(n - 1) + pair[0] : 0; })(300);
        __testCollectGarbage();
    } else if (frame === 4) {
        test.check(lost.deref() === undefined, 'the child is collected without the adapter function');
        test.finish();
    }
}
