// A finish callback of the old generation is dropped after __restartVM, and
// the sounds still playing are retired by the new generation's updates.
require('wav.js');
var AE = jsb.AudioEngine;
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
var path = writeWav('restart.wav', 0.3, 22050);

if (!files.isFileExist(marker)) {
    log('generation first started');
    files.writeStringToFile('1', marker);
    var id = AE.play2d(path);
    AE.setFinishCallback(id, function () { log('STALE finish callback ran'); });
    test.check(id >= 0, 'the first generation plays');
    __restartVM();
} else {
    log('generation second started');
    // On the game's clock, which mixes the sound headless.
    var start = performance.now();
    var ownFinished = false;
    var own = -1;
    globalThis.gameTick = function () {
        if (own < 0 && performance.now() - start > 600) {
            test.equal(AE.getPlayingAudioCount(), 0, 'the old sound was retired after the restart');
            own = AE.play2d(path);
            AE.setFinishCallback(own, function () { ownFinished = true; });
        }
        if (!ownFinished && performance.now() - start < 5000) return;
        test.check(ownFinished, 'the new generation hears its own finish callback');
        test.finish();
        close();
    };
}
