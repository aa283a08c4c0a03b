// Connect and restart at once, generation after generation: a connection
// whose handshake answer is still on its way at the restart ends with the
// old generation. Its answer, which the peer holds until the next generation
// asks, opens no transport and leaves no real-time hold there.
//
// Each generation first connects a probe. The HTTP client sends handshakes
// one at a time in order, so when the probe connects every older answer has
// been handled: the probe's WebSocket and its hold must then be the only ones.
require('jsb-adapter/peer.js');
var GENERATIONS = 10;
var files = jsb.FileUtils.getInstance();
var counter = files.getWritablePath() + 'generation';
var generation = Number(files.getStringFromFile(counter) || '0') + 1;
files.writeStringToFile(String(generation), counter);
log('generation ' + generation + ' started');
var url = peer.wsBase + '/';

function post(path, then) {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', peer.url(path, peer.tls));
    xhr.onloadend = function () {
        test.equal(xhr.status, 200, 'generation ' + generation + ': POST ' + path);
        then();
    };
    xhr.send('');
}

function end() {
    close(); // first: a failing finish throws
    test.finish();
}

// The last generation's held handshake (if any) goes on now.
post('/fault/release-handshake', function () {
    var probe = SocketIO.connect(url);
    probe.on('error', function (text) {
        test.check(false, 'generation ' + generation + ': probe error ' + text);
        end();
    });
    probe.on('connect', function () {
        test.equal(__testWebSockets(), 1, 'generation ' + generation + ': native WebSockets (the probe\'s alone)');
        test.equal(__testRealTimeHolds(), 1, 'generation ' + generation + ': real-time holds (the probe\'s alone)');
        // A failure ends the run here rather than in a later generation.
        if (generation >= GENERATIONS || __testWebSockets() !== 1 || __testRealTimeHolds() !== 1) return end();
        // The answer comes only after the next generation's release: after the restart, whatever the timing.
        post('/fault/hold-handshake', function () {
            probe.disconnect();
            SocketIO.connect(url).on('connect', function () { log('OLD HANDLER connect'); });
            __restartVM();
        });
    });
});
