// A headless run under --fast mixes its sound on the frames' virtual time
// (OpenAL Soft's loopback device), so a sound ends when the game's clock says
// it does: a 0.25 s sound has played out after 15 frames at 60 per second,
// and its finish callback comes at the next audio update (every 0.05 s),
// 15 to 17 frames after the frame that played it, as in a real-time run.
// In turn: a plain play2d, whose file is decoded meanwhile (the decode takes
// real time, which virtual time keeps to, so its frames count from the frame
// before its first mix: the frame that saw it playing less the frames its
// current time says were mixed by then, since the news that it plays can
// come a frame or more after its source started on a busy machine); the same
// file again, decoded already; the current time after 6 frames; and a sound
// long enough to be streamed (12 s of mono PCM is over 1 MiB).
require('wav.js');
var AE = jsb.AudioEngine;
var quarter = writeWav('quarter.wav', 0.25, 44100);
var twelve = writeWav('twelve.wav', 12, 44100);

var frame = 0;
var plays = [
    {name: 'a plain play2d', path: quarter, min: 14, max: 18, fromPlaying: true},
    {name: 'a decoded file', path: quarter, min: 15, max: 17, timeAt: 6},
    {name: 'a streamed sound', path: twelve, min: 720, max: 723},
];
var current = null;
var id = -1;

function start() {
    current = plays.shift();
    current.frame = frame;
    current.real = Date.now();
    id = AE.play2d(current.path);
    test.check(id >= 0, current.name + ' plays');
    var which = current;
    AE.setFinishCallback(id, function () {
        var frames = frame - (which.fromPlaying ? which.playing : which.frame);
        test.check(frames >= which.min && frames <= which.max,
                   which.name + ': the finish callback ' + frames + ' frames after the play (' + which.min + ' to ' +
                   which.max + '), ' + (Date.now() - which.real) + ' ms real');
        current = null;
    });
}

function gameTick() {
    frame++;
    if (current) {
        if (current.playing === undefined && AE.getState(id) === 1) {
            current.playing = frame - Math.round(AE.getCurrentTime(id) * 60);
        }
        if (current.timeAt && frame - current.frame === current.timeAt) {
            var t = AE.getCurrentTime(id);
            test.check(Math.abs(t - 0.1) < 0.001, 'the sound has played 0.1 s after 6 frames: ' + t);
        }
        if (frame - current.frame > current.max + 600) {
            test.check(false, current.name + ': no finish callback within ' + (frame - current.frame) + ' frames');
            current = null;
        }
        return;
    }
    if (plays.length === 0) {
        test.finish();
        close();
        return;
    }
    start();
}
