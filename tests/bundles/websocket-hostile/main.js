// Servers that break their word, against tests/servers/ws_frames.py over
// ws:// (bundle_websocket-hostile) and wss:// (bundle_websocket-hostile-wss),
// with the message limit at its most (ENGINE_WEBSOCKET_MAX_MESSAGE_MB
// 1048576): each row the events the script sees.
// - Two Sec-WebSocket-Accept fields, a wrong one first, or "Upgrade: h2c"
//   before "Upgrade: websocket": the answer says two things, no connection.
// - A frame whose header claims a terabyte, 1 MiB of it sent, then the
//   socket closes: nothing is taken ahead of what comes; "close", no message.
// - Over TLS, the server's close_notify after a message while its socket
//   stays open: the connection ends now.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var base = peer.wsBase;
var TiB = 1099511627776;

var rows = [
    { name: 'two Sec-WebSocket-Accept fields, a wrong one first', path: '/accept-twice', events: ['error', 'close'] },
    { name: 'two Upgrade fields, another protocol first', path: '/upgrade-twice', events: ['error', 'close'] },
    { name: 'a frame that claims a terabyte', path: '/claim/' + TiB + '/1048576', events: ['open', 'close'] },
];
if (peer.tls) {
    rows.push({ name: 'close_notify after a message, the socket left open', path: '/notify',
                events: ['open', 'message last', 'close'] });
}

rows.forEach(function (row) {
    testCase(row.name, function (done) {
        var ws = new WebSocket(base + row.path);
        ws.binaryType = 'arraybuffer';
        var events = [];
        ws.onopen = function () { events.push('open'); };
        ws.onmessage = function (e) { events.push('message ' + (typeof e.data === 'string' ? e.data : e.data.byteLength)); };
        ws.onerror = function () { events.push('error'); };
        ws.onclose = function () { events.push('close'); };
        when(function () { return events.indexOf('close') >= 0; }, row.name + ': the close', function () {
            after(200, function () {
                test.equal(events, row.events, row.name);
                if (events.indexOf('close') < 0) ws.close();
                done();
            });
        }, 10);
    });
});

runCases(function () { test.finish(); close(); });
