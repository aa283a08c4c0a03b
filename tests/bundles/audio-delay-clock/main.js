// A profile's minimum delay between plays counts on the game's own clock,
// which is monotonic: in this run a clock shim steps the time of day back a
// second at every reading, yet a play 0.1 s of game time (6 frames) after
// the first is accepted, and one too soon is still refused.
require('wav.js');
var AE = jsb.AudioEngine;
var path = writeWav('beep.wav', 0.05, 22050);
var profile = new jsb.AudioProfile();
profile.name = 'delayed';
profile.minDelay = 0.05;
var frame = 0;

function gameTick() {
    frame++;
    if (frame === 1) {
        var before = Date.now();
        test.check(Date.now() < before, 'the time of day steps back in this run');
        test.check(AE.play2d(path, false, 1, profile) >= 0, 'the first play is accepted');
        test.equal(AE.play2d(path, false, 1, profile), -1, 'a second play in the same frame is too soon');
    } else if (frame === 7) {
        test.check(AE.play2d(path, false, 1, profile) >= 0, 'a play 0.1 s later is accepted');
        test.finish();
        close();
    }
}
