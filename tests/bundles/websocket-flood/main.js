// A server floods 100-byte text messages for 16 s (tests/servers/ws_frames.py,
// bundle_websocket-flood): every message arrives, in order, and the peak
// resident memory of the process grows by less than the bound named in
// engine/network/README.md ("A flooding server"): past the bound on
// undelivered bytes the client stops reading, so TCP holds the server back.
// The script stalls for STALL_MS at the first message; meanwhile the client
// must stop reading, so one of the server's writes waits (its record's
// "stalledMs") for most of the stall.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');

var GROWTH_BOUND_MIB = 160;
var STALL_MS = 5000;
var HELD_BACK_MS = 2000;

var ws = new WebSocket(peer.wsBase + '/flood/16');
var next = 0;
var firstBad = null;
var ended = false;
var errors = 0;
ws.onerror = function () { errors++; };
ws.onmessage = function (e) {
    var text = e.data;
    if (text.lastIndexOf('end ', 0) === 0) {
        ended = true;
        log('messages: ' + next + ' of ' + text.slice(4));
        test.equal(next, Number(text.slice(4)), 'every message arrived');
        ws.send('rss?');
        return;
    }
    if (text.lastIndexOf('rss ', 0) === 0) {
        var kib = text.slice(4).split(' ').map(Number);
        var growth = (kib[1] - kib[0]) / 1024;
        log('resident at the start ' + kib[0] + ' KiB, peak ' + kib[1] + ' KiB, growth ' + growth.toFixed(1) + ' MiB');
        test.check(kib[0] > 0 && kib[1] > 0, 'the server found the client: ' + text);
        test.check(growth < GROWTH_BOUND_MIB, 'the peak grew by ' + growth.toFixed(1) + ' MiB');
        ws.close();
        return;
    }
    if (next === 0) {
        var until = Date.now() + STALL_MS;
        while (Date.now() < until) { /* the script is busy */ }
    }
    var n = parseInt(text, 10);
    if (firstBad === null && (n !== next || text.length !== 100)) {
        firstBad = 'message ' + next + ': ' + JSON.stringify(text.slice(0, 20)) + ' of ' + text.length + ' bytes';
    }
    next++;
};
ws.onclose = function () {
    test.equal(firstBad, null, 'the first message out of order or damaged');
    test.check(ended, 'the flood ended');
    test.equal(errors, 0, 'errors');
    when(function () { return flood(); }, 'the server to end the flood', function () {
        var held = (flood() || {}).stalledMs;
        log('the server was held back ' + held + ' ms at most');
        test.check(held >= HELD_BACK_MS, 'the server was held back ' + held + ' ms');
        test.finish();
        close();
    });
};

function flood() {
    return peer.records().filter(function (r) { return r.path === '/flood/16'; })[0];
}
