// jsb.AssetsManager, jsb.EventAssetsManager and jsb.Manifest against the HTTP
// fixture, which serves the writable folder. Runs with the test hooks.
require('jsb-adapter/peer.js');
var fu = jsb.FileUtils.getInstance();
var W = fu.getWritablePath();
var base = peer.url('/srv/');
var NEW_VERSION_FOUND = 3, ALREADY_UP_TO_DATE = 4, ASSET_UPDATE_FAILED = 7, UPDATE_FINISHED = 8,
    UPDATE_FAILED = 9;

// The served version 2: a plain asset and an archive; version 1 is local.
fu.createDirectory(W + 'srv/');
fu.writeStringToFile('a v2\n', W + 'srv/a.txt');
fu.writeDataToFile(fu.getDataFromFile('pack.zip'), W + 'srv/pack.zip');
function manifest(version, remote, assets) {
    return JSON.stringify({ packageUrl: base, remoteManifestUrl: base + remote, version: version, assets: assets });
}
var both = { 'a.txt': { size: 5 }, 'pack.zip': { compressed: true } };
fu.writeStringToFile(manifest('2.0', 'project.manifest', both), W + 'srv/project.manifest');
fu.writeStringToFile(manifest('2.0', 'pack.manifest', { 'pack.zip': { compressed: true } }), W + 'srv/pack.manifest');
fu.writeStringToFile(manifest('1.0', 'project.manifest', {}), W + 'local.manifest');
fu.writeStringToFile(manifest('1.0', 'pack.manifest', {}), W + 'pack-local.manifest');

// ---- Manifest ----
var empty = new jsb.Manifest();
test.equal(empty.isLoaded(), false, 'an empty manifest');
var local = new jsb.Manifest(W + 'local.manifest');
test.equal([local.isLoaded(), local.getVersion(), local.getManifestRoot()], [true, '1.0', W], 'a manifest by path');
var text = new jsb.Manifest('{"version":"3","searchPaths":["a","b/"]}', '/s/');
test.equal(text.getSearchPaths(), ['/s/', '/s/b/', '/s/a/'], 'a manifest from text and its search paths');
var remote = new jsb.Manifest(manifest('2.0', 'project.manifest', both), W + 'x/');
test.equal(remote.getPackageUrl(), base, 'the package URL');

// ---- AssetsManager ----
var a = jsb.AssetsManager.create('', W + 'st1');
var b = jsb.AssetsManager.create('', W + 'st1');
test.check(a !== b, 'two create calls give two objects');
test.equal(a.getStoragePath(), W + 'st1/', 'the storage path gets its slash');
test.equal(a.loadLocalManifest(W + 'local.manifest'), true, 'loadLocalManifest with a path');
test.equal(a.getState(), 1, 'NOT_CHECKED once a local manifest loaded');
test.equal(a.getLocalManifest().getVersion(), '1.0', 'getLocalManifest');
test.equal(b.loadLocalManifest(new jsb.Manifest(W + 'local.manifest'), W + 'st2'), true,
           'loadLocalManifest with a Manifest and a path');
test.equal(b.getStoragePath(), W + 'st2/', 'which sets the storage path');
test.equal(b.loadLocalManifest(5, 'x'), undefined, 'a number and a path: the overload failure');
test.equal(a.loadRemoteManifest({}), undefined, 'a plain object is no Manifest');
test.equal(a.loadRemoteManifest(null), false, 'null reaches the manager, which refuses it');
var events = [];
a.setEventCallback(function (e) { events.push(e.getEventCode()); });
test.equal(a.loadRemoteManifest(remote), true, 'loadRemoteManifest with a Manifest');
test.equal(events, [NEW_VERSION_FOUND], 'a newer remote version');
test.equal(a.getRemoteManifest().getVersion(), '2.0', 'getRemoteManifest');

// A version compare that answers a string counts as 0: up to date.
var c = new jsb.AssetsManager(W + 'local.manifest', W + 'st3', function () { return 'newer'; });
var cEvents = [];
c.setEventCallback(function (e) { cEvents.push(e.getEventCode()); });
c.loadRemoteManifest(remote);
test.equal(cEvents, [ALREADY_UP_TO_DATE], 'a string from the compare handle is 0');

// ---- EventAssetsManager ----
// A refused argument list fails the construction (a TypeError) and calls no
// "_ctor"; a construction that succeeds calls it once.
function constructionFails(make) {
    try { return 'made ' + make(); } catch (e) { return e instanceof TypeError ? 'fails' : 'threw ' + e; }
}
var ctorCalls = 0;
[jsb.EventAssetsManager, jsb.AssetsManager, jsb.Manifest].forEach(function (C) {
    C.prototype._ctor = function () { ++ctorCalls; };
});
test.equal(constructionFails(function () { return new jsb.EventAssetsManager('e', null, 3); }), 'fails',
           'a null manager is refused');
test.equal(constructionFails(function () { return new jsb.EventAssetsManager('e', a); }), 'fails',
           'two arguments are refused');
test.equal(ctorCalls, 0, 'no _ctor for a refused construction');
var made = new jsb.EventAssetsManager('e', a, 5);
new jsb.Manifest();
new jsb.AssetsManager(W + 'local.manifest', W + 'st-ctor');
test.equal(ctorCalls, 3, 'one _ctor per construction');
[jsb.EventAssetsManager, jsb.AssetsManager, jsb.Manifest].forEach(function (C) { delete C.prototype._ctor; });
test.equal([made.getEventCode(), made.getAssetId(), made.getAssetsManagerEx() === a], [5, '', true],
           'an event made by the script');

// ---- A verify callback that throws refuses every file; the event outlives its manager ----
var d = new jsb.AssetsManager(W + 'local.manifest', W + 'st4');
var dFailures = [];
var keptEvent = null;
d.setVerifyCallback(function () { throw new Error('verify throws'); });
d.setEventCallback(function (e) {
    var code = e.getEventCode();
    if (code === ASSET_UPDATE_FAILED) dFailures.push(e.getAssetId() + ': ' + e.getMessage());
    if (code === UPDATE_FAILED) keptEvent = e;
});
d.update();

// ---- A manager dropped by the script while its archive is extracted ----
var f = new jsb.AssetsManager(W + 'pack-local.manifest', W + 'st5');
var fCalls = 0, fCallsAtCollect = -1, fDropped = false;
f.setEventCallback(function () { fCalls++; });
f.setVerifyCallback(function (path, asset) {
    fCalls++;
    test.equal([asset.path, asset.compressed], ['pack.zip', true], 'the verify callback gets the asset');
    f = null;  // the extraction starts when this returns
    fDropped = true;
    return true;
});
f.update();

var phase = 0, frame = 0, waited = 0;
function gameTick() {
    frame++;
    if (phase === 0 && keptEvent && fDropped) {
        test.equal(dFailures.sort(), ['a.txt: Asset file verification failed after downloaded',
                                      'pack.zip: Asset file verification failed after downloaded'],
                   'a throwing verify callback refuses');
        d = null;
        __testCollectGarbage();
        fCallsAtCollect = fCalls;
        phase = 1;
    } else if (phase === 1) {
        test.equal([keptEvent.getEventCode(), keptEvent.getTotalFiles(), keptEvent.getDownloadedFiles(),
                    keptEvent.getPercentByFile()], [UPDATE_FAILED, 2, 2, 1],
                   'an event kept after its manager was collected still reads its counters');
        phase = 2;
    } else if (phase === 2) {
        // The extraction ends and the native manager commits on its own.
        if (fu.isFileExist(W + 'st5/project.manifest') || ++waited > 20000) {
            test.check(fu.isFileExist(W + 'st5/z/one.txt'), 'the dropped manager finished its update');
            test.equal(fCalls, fCallsAtCollect, 'and called no script after its finalizer');
            test.finish();
            close();
        }
    }
}
