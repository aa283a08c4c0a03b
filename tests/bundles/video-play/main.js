// jsb.VideoPlayer on GStreamer, headless, with the movies made at test time
// (make_video_bundle.py): events in order, durations against
// gst-discoverer-1.0, the position moving and seeking, an MP4 of H.264 and
// AAC, the same WebM served over HTTP as a stream, and a player held only by
// its own listener surviving a collection. Test hooks and the HTTP fixture
// (serving this bundle's folder) are on.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var media = JSON.parse(files.getStringFromFile('media.json'));
var V = jsb.VideoPlayer;
var pending = 0;
var frame = 0;

function near(actual, expected, tolerance, what) {
    test.check(Math.abs(actual - expected) <= tolerance, what + ': got ' + actual + ', expected ' + expected +
        ' +-' + tolerance);
}

// Plays a movie to its end; `done` runs after "ended".
function playThrough(label, url, duration, done) {
    var p = new V();
    var events = [];
    var times = [];
    pending++;
    p.addEventListener('play', function () { events.push('play'); });
    p.addEventListener('loadedmetadata', function () {
        events.push('loadedmetadata');
        near(p.duration(), duration, 0.05, label + ' duration');
    });
    p.addEventListener('ended', function () {
        events.push('ended');
        log(label + ' events: ' + events.join(' '));
        test.equal(events, ['play', 'loadedmetadata', 'ended'], label + ' events in order');
        test.check(times.length > 3 && times[times.length - 1] > times[0] + 0.5,
            label + ' currentTime advances: ' + times.join(' '));
        if (done) done(p);
        else pending--;
    });
    p.setFrame(0, 0, 320, 160);
    p.setURL(url);
    p.play();
    p.sample = function () {
        var t = p.currentTime();
        if (t >= 0 && events.indexOf('ended') < 0) times.push(t);
    };
    return p;
}

var players = [];
// After its end the WebM seeks to 1.0 s and must get there.
var seekWaits = -1;
var seeking = null;
players.push(playThrough('webm', 'green.webm', media['green.webm'], function (p) {
    p.seekTo(1.0);
    seeking = p;
    seekWaits = 0;
}));
players.push(playThrough('mp4', 'blue.mp4', media['blue.mp4']));
players.push(playThrough('stream', peer.url('/green.webm'), media['green.webm']));

// Reachable only through its own listener: survives a collection and still
// hears "ended".
var selfHeld;
(function () {
    var s = new V();
    pending++;
    s.addEventListener('ended', function () {
        test.check(this === s, 'the self-held player is this in its listener');
        log('self-held ended');
        pending--;
    });
    s.setURL('green.webm');
    s.play();
    selfHeld = new WeakRef(s);
})();

function gameTick() {
    frame++;
    players.forEach(function (p) { p.sample(); });
    if (frame === 2) {
        __testCollectGarbage();
        test.check(selfHeld.deref() !== undefined, 'a player held by its own listener survives a collection');
    }
    if (seeking) {
        var t = seeking.currentTime();
        if (Math.abs(t - 1.0) <= 0.05) {
            near(t, 1.0, 0.05, 'seekTo(1.0)');
            seeking = null;
            pending--;
        } else if (++seekWaits > 600) {
            test.check(false, 'seekTo(1.0) never got there: ' + t);
            seeking = null;
            pending--;
        }
    }
    if (frame > 3 && pending === 0) {
        test.check(peer.log().some(function (l) { return l.indexOf('"/green.webm"') >= 0; }),
            'the stream came from the HTTP server');
        test.finish();
        close();
    }
}
