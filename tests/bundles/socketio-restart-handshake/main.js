// Connect and restart at once, generation after generation: a connection
// whose handshake is still on its way at the restart ends with the old
// generation, its request in flight included. The peer holds that request
// unanswered; the next generation starts with no real-time hold, its own
// first connect does not wait behind the held request, and the peer sees
// the held request's connection closed. (Once the old request ran on in
// the HTTP client: one hold per old handshake kept a --fast run at real
// time, and the HTTP client's queue, one handshake at a time, held the new
// connect until the old request's time-out, 10 s.)
require('jsb-adapter/peer.js');
// Each generation has a verdict of its own: a failure ends the run in the
// generation that saw it.
require('jsb-adapter/generation.js');
var GENERATIONS = 10;
var url = peer.wsBase + '/';

var holds = __testRealTimeHolds();
check(holds === 0, 'real-time holds at the start: ' + holds + ' (none of the old generation\'s)');

function post(path, then) {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', peer.url(path, peer.tls));
    xhr.onloadend = function () {
        check(xhr.status === 200, 'POST ' + path + ': status ' + xhr.status);
        then();
    };
    xhr.send('');
}

function peerSaid(line) {
    return peer.log().filter(function (l) { return l === line; }).length;
}

function end() {
    close(); // first: a failing finish throws
    test.finish();
}

// Runs `then` once `done()` holds, checked every frame, or after `frames`
// frames with `done()` false.
var waits = [];
function waitFor(done, frames, then) { waits.push({done: done, left: frames, then: then}); }
function gameTick() {
    var now = waits;
    waits = [];
    now.forEach(function (w) {
        if (w.done() || --w.left <= 0) w.then();
        else waits.push(w);
    });
}

var asked = performance.now();
var probe = SocketIO.connect(url);
probe.on('error', function (text) {
    check(false, 'probe error ' + text);
    end();
});
probe.on('connect', function () {
    var took = performance.now() - asked;
    check(took < 5000, 'the first connect took ' + Math.round(took) + ' ms (not behind an old handshake)');
    check(__testWebSockets() === 1, 'native WebSockets: ' + __testWebSockets() + ' (the probe\'s alone)');
    check(__testRealTimeHolds() === 1, 'real-time holds: ' + __testRealTimeHolds() + ' (the probe\'s alone)');
    var closed = function () { return peerSaid('held handshake closed') === generation - 1; };
    waitFor(closed, 600, function () {
        check(closed(), 'held handshakes the peer saw closed: ' + peerSaid('held handshake closed') +
                        ' (one per generation before)');
        if (generation >= GENERATIONS || generationBroken()) return end();
        // The peer holds the next handshake; the restart comes once it does.
        post('/fault/hold-handshake', function () {
            probe.disconnect();
            SocketIO.connect(url).on('connect', function () { log('OLD HANDLER connect'); });
            waitFor(function () { return peerSaid('handshake held') === generation; }, 600, function () {
                check(peerSaid('handshake held') === generation, 'the peer holds the handshake');
                if (generationBroken()) return end();
                __restartVM();
            });
        });
    });
});
