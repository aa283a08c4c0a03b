// The receive path against tests/servers/ws_frames.py (bundle_websocket-receive):
// - once the script has called close() (readyState CLOSING), no message
//   reaches it, however many the server is still sending; only "close";
// - a masked frame from the server (RFC 6455 5.1) fails the connection:
//   "error", then "close", and the server reads status 1002.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var base = peer.wsBase;

// The server's record of the connection to a path, once the client has hung up.
function record(path) {
    return peer.records().filter(function (r) { return r.path === path; })[0];
}

// Open for the whole run: an open connection holds the frames to the wall
// clock, so the waits below are real ones.
var keeper = new WebSocket(base + '/keeper');

// close() from inside "onmessage" (the messages of the same batch are still
// queued) and from a frame between batches.
[{ name: 'inside onmessage', path: '/flood/30?a' }, { name: 'from a frame', path: '/flood/30?b' }].forEach(function (c) {
    testCase('close ' + c.name + ' during a flood', function (done) {
        var ws = new WebSocket(base + c.path);
        var events = [];
        var received = 0;
        var afterClose = 0;
        var closing = false;
        function closeNow() {
            if (closing) return;
            closing = true;
            ws.close();
            test.equal(ws.readyState, 2, c.name + ': CLOSING after close()');
        }
        ws.onerror = function () { events.push('error'); };
        ws.onclose = function () { events.push('close'); };
        ws.onmessage = function () {
            if (closing) { afterClose++; return; }
            received++;
            if (received === 1 && c.name === 'from a frame') after(50, closeNow);
            if (received === 1000 && c.name === 'inside onmessage') closeNow();
        };
        when(function () { return events.indexOf('close') >= 0; }, 'the close', function () {
            after(200, function () {
                log(c.name + ': ' + received + ' messages before close(), ' + afterClose + ' after');
                test.check(received >= 1, c.name + ': messages came before close()');
                test.equal(afterClose, 0, c.name + ': messages after close()');
                test.equal(events, ['close'], c.name + ': events');
                when(function () { return record(c.path); }, 'the server to end ' + c.path, function () {
                    test.equal((record(c.path) || {}).closeStatus, 1000, c.name + ': the close status the server read');
                    done();
                });
            });
        });
    });
});

testCase('a masked frame', function (done) {
    var ws = new WebSocket(base + '/masked');
    var events = [];
    ws.onopen = function () { events.push('open'); };
    ws.onmessage = function (e) { events.push('message ' + e.data); };
    ws.onerror = function () { events.push('error'); };
    ws.onclose = function () { events.push('close'); };
    when(function () { return events.indexOf('close') >= 0; }, 'the close', function () {
        after(200, function () {
            test.equal(events, ['open', 'error', 'close'], 'masked: events');
            when(function () { return record('/masked'); }, 'the server to end /masked', function () {
                test.equal((record('/masked') || {}).closeStatus, 1002, 'masked: the close status the server read');
                done();
            });
        });
    });
});

runCases(function () { keeper.close(); test.finish(); close(); });
