// jsb.AudioEngine and jsb.AudioProfile on the null device: the failure lines
// of the golden, profiles, preload and finish callbacks.
require('wav.js');
var AE = jsb.AudioEngine;
var shortPath = writeWav('short.wav', 0.1, 22050);
var missing = jsb.FileUtils.getInstance().getWritablePath() + 'missing.wav';

// The failure lines of the golden, in order; each call answers undefined.
test.equal(AE.play2d(shortPath, false, 1, null, 5), undefined, 'play2d takes at most 4 arguments');
test.equal(AE.play2d(shortPath, false, 1, 'loud'), undefined, 'a string is no profile');
test.equal(AE.play2d(shortPath, false, 1, jsb.FileUtils.getInstance()), undefined, 'a FileUtils is no profile');
test.equal(AE.play2d(shortPath, false, 1, __gl.createTexture()), undefined, 'a WebGL texture is no profile');
test.equal(AE.preload(), undefined, 'preload needs a path');
test.equal(AE.preload(shortPath, function () {}, 3), undefined, 'preload takes at most 2 arguments');
test.equal(AE.getProfile(), undefined, 'getProfile needs a name');
test.equal(AE.getState(0, 1), undefined, 'getState takes one id');
var fresh = new jsb.AudioProfile();
fresh.maxInstances = 'many';
test.equal(fresh.maxInstances, 0, 'a bad maxInstances keeps 0');
test.equal(fresh.name, '', 'a new profile has no name');
test.equal(fresh.minDelay, 0, 'a new profile has no delay');

// Profiles: a name given as a number is looked up as its string form.
fresh.name = '3';
fresh.maxInstances = 2;
test.check(AE.play2d(shortPath, false, 1, fresh) >= 0, 'a profile object plays');
var found = AE.getProfile(3);
test.check(found !== null && found.name === '3' && found.maxInstances === 2, 'getProfile(3) finds group "3"');
test.equal(AE.getProfile('never'), null, 'an unused name has no profile');
test.check(AE.getDefaultProfile() === AE.getDefaultProfile(), 'the default profile is one object');
test.check(AE.play2d(shortPath, false, 1, null) >= 0, 'null plays without profile');

var missingAnswers = [];
AE.preload(missing, function (ok) { missingAnswers.push(ok); });
test.equal(missingAnswers, [false], 'a missing file answers false inside preload');

var finished = [];
var stateInside = null;
var id = AE.play2d(shortPath);
AE.setFinishCallback(id, function (audioID, path) {
    finished.push([audioID, path]);
    stateInside = AE.getState(audioID);
});
var preloaded = [];
AE.preload(shortPath, function (ok) { preloaded.push(ok); });

// Files the decoder refuses, one after the other so that their lines come
// in this order (the run's output is matched against them): three channels,
// then no frames.
var refused = [];
function preloadRefused(paths) {
    if (paths.length === 0) {
        test.equal(refused, [false, false], 'three channels and no frames are refused');
        test.finish();
        close();
        return;
    }
    AE.preload(paths[0], function (ok) {
        refused.push(ok);
        preloadRefused(paths.slice(1));
    });
}

// On the game's clock, which mixes the sound headless.
var start = performance.now();
var checked = false;
function gameTick() {
    if (checked) return;
    if (finished.length === 0 && performance.now() - start < 5000) return;
    checked = true;
    test.equal(finished, [[id, shortPath]], 'the finish callback gets the id and the path as given');
    test.equal(stateInside, -1, 'the record is gone inside the finish callback');
    test.equal(preloaded, [true], 'preload of a playable file answers true once');
    test.equal(AE.getState(id), -1, 'a finished sound has no state');
    preloadRefused([writeWav('three.wav', 0.1, 22050, 3), writeWav('empty.wav', 0, 22050)]);
}
