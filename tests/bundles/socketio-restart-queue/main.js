// A restart with handshakes queued behind a held one: the HTTP client sends
// handshakes one at a time, so of 200 connections asked at once the first
// goes out (the peer holds it) and the rest wait. The restart ends them all at
// once: none of the others ever goes out. Each generation counts the
// handshakes the peer saw once its own held one came: exactly one per
// generation so far. (Once the restart cancelled one connection at a time,
// and the client started the next queued handshake before its cancel came.)
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
require('jsb-adapter/generation.js');
var GENERATIONS = 20;
var QUEUED = 200;

var holds = __testRealTimeHolds();
check(holds === 0, 'real-time holds at the start: ' + holds);

function ask(method, path, then) {
    var xhr = new XMLHttpRequest();
    xhr.open(method, peer.url(path, peer.tls));
    xhr.onloadend = function () {
        check(xhr.status === 200, method + ' ' + path + ': status ' + xhr.status);
        then(xhr.responseText);
    };
    xhr.send('');
}

function end() {
    close(); // first: a failing finish throws
    test.finish();
}

ask('POST', '/fault/hold-handshake', function () {
    // Connections of their own (the user part keys them apart).
    for (var i = 0; i < QUEUED; i++) {
        var url = peer.wsBase.replace('://', '://q' + i + '@') + '/';
        SocketIO.connect(url).on('connect', function () { log('OLD HANDLER connect'); });
    }
    var held = function () {
        return peer.log().filter(function (l) { return l === 'handshake held'; }).length === generation;
    };
    when(held, 'the peer to hold this generation\'s first handshake', function () {
        ask('GET', '/fault/handshakes', function (text) {
            check(Number(text) === generation,
                  'handshakes the peer saw: ' + text + ' (one per generation, the held one)');
            if (generation >= GENERATIONS || generationBroken()) return end();
            __restartVM();
        });
    });
});
