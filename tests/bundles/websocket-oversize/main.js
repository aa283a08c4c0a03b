// Frames and messages over the 64 MiB limit on incoming messages, from
// tests/servers/ws_frames.py (bundle_websocket-oversize): each fails the
// connection, "error" then "close", and the server reads the client's close
// frame with status 1009, however far past the limit the frame goes; one of
// exactly 64 MiB still arrives whole.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var base = peer.wsBase;
var MIB = 1024 * 1024;

// The server's record of the connection to a path, once the client has hung up.
function record(path) {
    return peer.records().filter(function (r) { return r.path === path; })[0];
}

// Open for the whole run: an open connection holds the frames to the wall
// clock, so the waits below are real ones.
var keeper = new WebSocket(base + '/keeper');

// The events of one connection to path, then done(events, messages); the
// script closes it at its first message.
function run(path, done) {
    var ws = new WebSocket(base + path);
    ws.binaryType = 'arraybuffer';
    var events = [];
    var messages = [];
    ws.onopen = function () { events.push('open'); };
    ws.onmessage = function (e) { events.push('message'); messages.push(e.data); ws.close(); };
    ws.onerror = function () { events.push('error'); };
    ws.onclose = function () { events.push('close'); };
    when(function () { return events.indexOf('close') >= 0; }, 'the close of ' + path, function () {
        // Nothing comes after the close.
        after(200, function () { done(events, messages); });
    }, 60);
}

// A refused message: "error", "close", and status 1009 at the server.
function refused(what, path) {
    testCase(what, function (done) {
        run(path, function (events) {
            test.equal(events, ['open', 'error', 'close'], what + ': events');
            when(function () { return record(path); }, 'the server to end ' + path, function () {
                test.equal((record(path) || {}).closeStatus, 1009, what + ': the close status the server read');
                done();
            });
        });
    });
}

[64 * MIB + 1, 67500000, 70000000, 300 * MIB].forEach(function (size) {
    refused('one frame of ' + size + ' bytes', '/frame/' + size);
});
refused('a message of 64 MiB + 1 in fragments of 4 MiB', '/fragments/' + (64 * MIB + 1) + '/' + (4 * MIB));

testCase('one frame of exactly 64 MiB', function (done) {
    run('/frame/' + 64 * MIB, function (events, messages) {
        test.equal(events, ['open', 'message', 'close'], '64 MiB: arrives');
        var data = messages[0];
        test.check(data instanceof ArrayBuffer && data.byteLength === 64 * MIB,
                   '64 MiB: one ArrayBuffer of 64 MiB, got ' + (data && data.byteLength));
        if (data instanceof ArrayBuffer) {
            var bytes = new Uint8Array(data);
            var at = [0, 255, 256, 1048575, 1048576, 64 * MIB - 1];
            test.equal(at.map(function (i) { return bytes[i]; }), at.map(function (i) { return i & 255; }),
                       '64 MiB: its bytes');
        }
        done();
    });
});

runCases(function () { keeper.close(); test.finish(); close(); });
