// A WebSocket the script does not keep lives while it can still hear from
// its connection, as in a browser: 200 sockets held by nothing, 40 made a
// frame, each closing itself in its "onopen", all get "onopen" and
// "onclose" while every frame makes garbage and runs a whole collection; the
// peer sees each client close, none hang up (1006). A socket with no
// handlers at all, held by nothing, is not kept: once open it is collected
// and its connection closed (the native object goes). Runs with the test
// hooks.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var SOCKETS = 200, PER_FRAME = 40;
var opened = 0, closed = 0, errors = 0;

function openUnheld(index) {
    var ws = new WebSocket(peer.wsBase + '/unheld-' + index);
    ws.onopen = function () { opened++; this.close(); };
    ws.onclose = function () { closed++; };
    ws.onerror = function (e) { errors++; log('unheld-' + index + ': error'); };
}

function peerEvents(kind, prefix) {
    return peer.records().filter(function (r) {
        return r.event === kind && (kind !== 'connection' || r.path.indexOf(prefix) === 0);
    });
}

var made = 0;
var baseSockets = __testWebSockets();
var collecting = true;
everyFrame(function () {
    for (var i = 0; i < PER_FRAME && made < SOCKETS; i++) openUnheld(made++);
    collectWithGarbage();
    return collecting;
});

testCase('sockets held by nothing hear their events', function (done) {
    when(function () { return made === SOCKETS && closed + errors >= SOCKETS; }, 'every socket closed', function () {
        test.equal(opened, SOCKETS, 'sockets that heard "onopen"');
        test.equal(closed, SOCKETS, 'sockets that heard "onclose"');
        test.equal(errors, 0, 'sockets that heard "onerror"');
        when(function () { return peerEvents('close').length >= SOCKETS; }, 'the peer saw every close', function () {
            var codes = {};
            peerEvents('close').forEach(function (r) { codes[r.code] = (codes[r.code] || 0) + 1; });
            test.check(!codes[1006], 'no connection hung up: close codes ' + JSON.stringify(codes));
            done();
        });
    }, 60);
});

testCase('a socket without handlers is not kept', function (done) {
    (function () { new WebSocket(peer.wsBase + '/no-handlers'); })();
    when(function () { return peerEvents('connection', '/no-handlers').length === 1; }, 'its connection', function () {
        // Open on the client too, then collected with nothing to hear.
        when(function () {
            collectWithGarbage();
            return __testWebSockets() === baseSockets;
        }, 'the socket without handlers collected', function () {
            collecting = false;
            done();
        });
    });
});

runCases(function () {
    test.finish();
    close();
});
