// A server that does not read cannot make the client grow, over ws://
// (bundle_websocket-limits) or wss:// (bundle_websocket-limits-wss):
// - it pings without reading: the client keeps at most one pong waiting, so
//   its resident memory stays put (the peer reads it from /proc);
// - the script sends into it: past the bound on bytes waiting to be sent
//   (ENGINE_WEBSOCKET_MAX_QUEUED_MB=8 for this test) the connection fails,
//   "error" then "close", and the server, once it reads again, finds the
//   close frame with status 1008.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var base = peer.wsBase;

// The peer's JSON log records of an event, in order.
function records(event) {
    return peer.records().filter(function (r) { return r.event === event; });
}

// Open for the whole run: an open connection holds the frames to the wall
// clock, so the waits below are real ones.
var keeper = new WebSocket(base + '/keeper');

testCase('pings from a server that does not read', function (done) {
    var ws = new WebSocket(base + '/pings');
    var errors = 0;
    ws.onerror = function () { errors++; };
    ws.onopen = function () { ws.send('!pingflood 5000'); };
    when(function () { return records('pongs').length === 1; }, 'the flood to end', function () {
        var flood = records('pingflood')[0] || {};
        log('pings ' + flood.pings + ', client resident KiB ' + flood.before + ' -> ' + flood.after +
            ', pongs ' + (records('pongs')[0] || {}).pongs);
        test.check(flood.pid > 0 && flood.before > 0 && flood.after > 0, 'the peer found the client: ' + JSON.stringify(flood));
        test.check(flood.pings > 1000, 'the peer pinged: ' + flood.pings);
        // Unanswered pongs queued ~150 bytes per ping, hundreds of MiB in
        // the flood; a sanitizer's shadow memory and quarantine add ~16 MiB.
        test.check(flood.after - flood.before < 48 * 1024,
                   'the client grew by ' + (flood.after - flood.before) + ' KiB');
        test.check(records('pongs')[0].pongs >= 1, 'the client answered');
        test.equal(ws.readyState, 1, 'still open');
        test.equal(errors, 0, 'no error');
        var closed = false;
        ws.onclose = function () { closed = true; };
        ws.close();
        when(function () { return closed; }, 'the close', done);
    });
});

testCase('sending into a server that does not read', function (done) {
    var ws = new WebSocket(base + '/sends');
    var events = [];
    var sent = 0;
    var chunk = new Uint8Array(1 << 20);
    ws.onerror = function (e) { events.push('error'); };
    ws.onclose = function (e) { events.push('close'); };
    ws.onopen = function () {
        ws.send('!pause 4000');
        when(function () { return records('paused').length >= 1; }, 'the pause', function () {
            (function more() {
                if (events.length || sent >= 64) return;
                ws.send(chunk);
                sent++;
                after(5, more);
            })();
        });
    };
    when(function () { return events.length >= 2; }, 'error and close', function () {
        test.equal(events, ['error', 'close'], 'error, then close');
        test.check(sent > 8 && sent < 64, 'failed after ' + sent + ' MiB sent');
        test.equal(ws.readyState, 3, 'CLOSED');
        when(function () {
            return peer.log().some(function (l) { return l.indexOf('"event":"close","code":1008') >= 0; });
        }, 'the server to read the close frame', function () {
            test.check(true, 'the server read status 1008');
            done();
        });
    });
});

runCases(function () { keeper.close(); test.finish(); close(); });
