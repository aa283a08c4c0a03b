// A driver named in ALSOFT_DRIVERS (here the wave-file writer, which plays in
// real time) keeps its device under --fast: a 0.25 s sound then takes its
// 0.25 s of real time, however many fast frames pass meanwhile.
require('wav.js');
var AE = jsb.AudioEngine;
var path = writeWav('quarter.wav', 0.25, 44100);
var played = -1;
var done = false;

function gameTick() {
    if (played < 0) {
        played = Date.now();
        var id = AE.play2d(path);
        test.check(id >= 0, 'play2d plays on the wave device');
        AE.setFinishCallback(id, function () {
            var real = Date.now() - played;
            test.check(real >= 240, 'the sound took its real time: ' + real + ' ms');
            done = true;
        });
        return;
    }
    if (done || Date.now() - played > 10000) {
        test.check(done, 'the sound finished');
        test.finish();
        close();
    }
}
