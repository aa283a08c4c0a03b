// The `middleware` namespace as scripts use it: the manager singleton and
// separate managers, textures, the failure lines of the bindings (golden),
// and registration again after a restart. Generation 1 writes a marker file
// in the writable path and restarts; generation 2 checks and finishes.
// Runs with the test hooks (GAME_RUNTIME_TEST_HOOKS=1).
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'generation-1.done';
var M = middleware.MiddlewareManager;

function basics() {
    test.equal(typeof middleware, 'object', 'the middleware namespace exists');
    var a = M.getInstance(), b = M.getInstance();
    test.check(a === b, 'getInstance gives the same script object twice');
    test.check(a.getGLVBID() > 0 && a.getGLIBID() > 0, 'both GL buffer names are generated');
    test.check(a.getGLVBID() !== a.getGLIBID(), 'vertex and index buffers differ');
    var t = new middleware.Texture2D(1, 'ignored');
    test.equal(t.getPixelsWide(), 0, 'a new texture is 0 wide');
    test.equal(t.getPixelsHigh(), 0, 'a new texture is 0 high');
    test.equal(t.getRealTextureIndex(), 0, 'a new texture has index 0');
    t.setPixelsWide(256); t.setPixelsHigh(128.9); t.setRealTextureIndex(-3);
    test.equal([t.getPixelsWide(), t.getPixelsHigh(), t.getRealTextureIndex()], [256, 128, -3],
               'sizes and index read back (numbers truncated)');
    return t;
}

if (!files.isFileExist(marker)) {
    var tex = basics();
    var mgr = M.getInstance();
    // Calls that do nothing and print nothing.
    test.equal(mgr.addTimer(null), undefined, 'addTimer(null) does nothing');
    test.equal(mgr.removeTimer(undefined), undefined, 'removeTimer(undefined) does nothing');
    test.equal(tex.setTexParamCallback(function () {}), undefined, 'a function callback is taken');
    test.equal(tex.setTexParamCallback(null), undefined, 'null clears the callback');
    test.equal(tex.setTexParamCallback(5), undefined, 'a non-function installs an empty callback');
    test.equal(middleware.Texture2D.prototype.getPixelsWide(), undefined, 'a method on the prototype: undefined');
    test.equal(M.getInstance.call(M.prototype), undefined, 'a static function on the prototype: undefined');
    mgr.update(0.016);

    // The failure lines, in the order of stderr.golden.
    test.equal(tex.getPixelsWide(1), undefined, 'wrong argument count');
    test.equal(tex.setTexParameters({minFilter: 1}), undefined, 'setTexParameters always fails from scripts');
    test.equal(mgr.update('x'), undefined, 'update with a string fails');
    test.equal(mgr.addTimer(new middleware.Texture2D()), undefined, 'a texture is not an updater');
    test.equal(mgr.removeTimer(3), undefined, 'a number is not an updater');
    test.equal(tex.getPixelsWide.call({}), undefined, 'a plain object has no native object');
    test.equal(tex.getPixelsWide.call(mgr), undefined, 'a manager is not a texture');

    // A separate manager: its own GL buffers; collected, it goes, the singleton stays.
    var weak;
    (function () {
        var own = new M('ignored');
        test.check(own !== mgr, 'new makes a separate manager');
        test.check(own.getGLVBID() !== mgr.getGLVBID(), 'with its own vertex buffer');
        own.update(0);
        weak = new WeakRef(own);
    })();

    var before = mgr.getGLVBID();
    var frame = 0;
    var gameTick = function () {
        frame++;
        if (frame === 1) {
            __testCollectGarbage();
        } else if (frame === 2) {
            test.check(weak.deref() === undefined, 'the separate manager is collected');
            test.equal(M.getInstance().getGLVBID(), before, 'the singleton survives the collection');
            M.destroyInstance();
            test.equal(mgr.getGLVBID(), undefined, 'the old object after destroyInstance');
            var fresh = M.getInstance();
            test.check(fresh !== mgr, 'getInstance after destroyInstance gives a new object');
            test.check(fresh.getGLVBID() > 0, 'with generated buffers');
            fresh.update(0.016);
            files.writeStringToFile('1', marker);
            log('generation 1: ' + 'restarting');
            __restartVM();
        }
    };
    this.gameTick = gameTick;
} else {
    basics();
    test.check(typeof M.getInstance === 'function', 'registered again after the restart');
    M.getInstance().update(0.016);
    this.gameTick = function () {
        test.finish();
    };
}
