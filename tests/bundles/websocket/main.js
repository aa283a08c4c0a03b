// The global WebSocket against the ws@8 peer (tests/peers/ws_server.js, which
// echoes and logs what it receives), over ws:// (bundle_websocket) or wss://
// (bundle_websocket-wss). Runs with the test hooks.
require('jsb-adapter/peer.js');
var base = peer.wsBase;
var parts = {};
function done(name) { parts[name] = true; }
function fail(what) { return function () { test.check(false, what); }; }

test.equal([WebSocket.CONNECTING, WebSocket.OPEN, WebSocket.CLOSING, WebSocket.CLOSED], [0, 1, 2, 3],
           'the ready-state constants');

// An empty URL: "WebSocket init failed!", no "_ctor" and the construction fails.
WebSocket.prototype._ctor = function () { test.check(false, '_ctor after a failed construction'); };
var broken;
try { broken = new WebSocket(''); } catch (e) { broken = e; }
delete WebSocket.prototype._ctor;
test.check(broken instanceof TypeError, 'an empty URL makes no WebSocket: ' + broken);

// CR or LF in the URL or in a sub-protocol name would write header lines of
// their own into the upgrade request: refused the same way.
[[base + '/x\r\nX-Injected: 1'], [base + '/y', 'chat\r\nX-Injected: 1'], [base + '/z', ['ok', 'a\nb']]]
    .forEach(function (args) {
        var ws;
        try { ws = args.length === 1 ? new WebSocket(args[0]) : new WebSocket(args[0], args[1]); } catch (e) { ws = e; }
        test.check(ws instanceof TypeError, 'refused: ' + JSON.stringify(args) + ': ' + ws);
    });

// The protocol argument as a string, an array of two and a plain object; the
// peer picks the last one offered.
// Nothing roots a WebSocket before close(): the script keeps them.
var url = base + '/path?q=1';
var kept = [];
[['string', 'chat.a', 'chat.a'], ['array', ['p1', 'p2'], 'p2'], ['object', { 0: 'x' }, '']].forEach(function (c) {
    var ws = new WebSocket(url, c[1]);
    kept.push(ws);
    if (c[0] === 'string') {
        test.equal(ws.url, url, 'url is the argument');
        test.equal(ws.URL, url, 'URL is the argument');
        test.equal(ws.readyState, 0, 'CONNECTING at first');
        test.equal(ws.bufferedAmount, 0, 'bufferedAmount');
        test.equal(ws.extensions, '', 'extensions');
    }
    test.equal(ws.protocol, '', c[0] + ': no protocol before onopen');
    ws.onopen = function (e) {
        test.equal(e.type, 'open', c[0] + ': event type');
        test.check(e.target === ws && this === ws, c[0] + ': target and this');
        test.equal(ws.protocol, c[2], c[0] + ': the protocol the peer chose');
        test.equal(ws.readyState, 1, c[0] + ': OPEN in onopen');
        ws.close();
        test.equal(ws.readyState, 2, c[0] + ': CLOSING after close()');
    };
    ws.onerror = fail(c[0] + ': no error');
    ws.onclose = function (e) {
        test.equal(e.type, 'close', c[0] + ': close event');
        test.equal(ws.readyState, 3, c[0] + ': CLOSED in onclose');
        done(c[0]);
    };
});

// Sending and receiving.
var main = new WebSocket(base + '/main');
var received = [];
main.onerror = fail('main: no error');
main.onopen = function () {
    var all = new Uint8Array(8);
    for (var i = 0; i < 8; i++) all[i] = 10 + i;
    main.send('hello');
    main.send(new Uint8Array(all.buffer, 2, 3)); // exactly 0c 0d 0e
    main.send({});                               // an empty binary message
    main.send(42);                               // nothing
    main.send('!text ""');
    main.send('!text "a\\u0000b"');
    main.send('!binary 3');
    main.send('!text "last"');
};
function show(data) {
    return typeof data === 'string' ? data : 'bytes:' + Array.prototype.join.call(new Uint8Array(data), ',');
}
var closeUndefinedFrame = -1;
main.onmessage = function (e) {
    test.equal(e.type, 'message', 'message event');
    received.push(show(e.data));
    if (e.data !== 'last') return;
    test.equal(received, ['hello', 'bytes:12,13,14', 'bytes:', '', 'a\u0000b', 'bytes:0,1,2', 'last'],
               'what arrived, in order');
    main.close(undefined);
    closeUndefinedFrame = frame;
};
main.onclose = function () {
    test.equal(main.readyState, 3, 'main: CLOSED');
    done('main');
};

// No onmessage: one line for each message; then the peer closes.
var quiet = new WebSocket(base + '/quiet');
quiet.onopen = function () {
    quiet.send('one');
    quiet.send('two');
    quiet.send('!close');
};
quiet.onclose = function () { done('quiet'); };

// Dropped, and collected, inside its own onclose.
var dropper = new WebSocket(base + '/dropper');
dropper.onopen = function () { dropper.send('!close'); };
dropper.onclose = function () {
    dropper = null;
    __testCollectGarbage();
    done('dropper');
};

// Read as browsers read it: blanks around it, a tab dropped, the scheme in
// upper case and the port with leading zeros accepted; a space, a control,
// DEL and a non-ASCII character of the path and query percent-encoded
// rather than sent raw in the request line.
var odd = new WebSocket('  ' + base.replace(/^ws/, 'WS').replace(':' + peer.port, ':000' + peer.port) +
                        '/r7 x\t?q y\u0001\u007f\u00e9 ');
odd.onopen = function () { odd.close(); };
odd.onerror = fail('odd: no error');
odd.onclose = function () { done('odd'); };

// Open until the peer's log is checked: an open connection holds the frames
// to the wall clock, so the frame limit below stays a real time-out while
// the log (another process writes it) catches up with the closes.
var keeper = new WebSocket(base + '/keeper');
keeper.onopen = function () {};
keeper.onerror = fail('keeper: no error');
keeper.onclose = function () {};

var frame = 0;
var logChecked = false;
function gameTick() {
    frame++;
    if (closeUndefinedFrame >= 0 && frame === closeUndefinedFrame + 10) {
        test.equal(main.readyState, 1, 'close(undefined) does not close');
        main.close();
    }
    if (frame % 10 === 0) __testCollectGarbage();
    var all = ['string', 'array', 'object', 'main', 'quiet', 'dropper', 'odd'].every(function (p) { return parts[p]; });
    var log = peer.log().join('\n');
    if (all && !logChecked && log.indexOf('"event":"close"') >= 0 && log.split('"event":"close"').length > 6) {
        logChecked = true;
        test.check(log.indexOf('"protocols":"chat.a"') >= 0, 'a string asks for one protocol');
        test.check(log.indexOf('"protocols":"p1, p2"') >= 0, 'an array asks for each');
        test.check(log.indexOf('"path":"/path?q=1","host":"127.0.0.1:' + peer.port + '","protocols":""') >= 0,
                   'a plain object asks for none');
        test.check(log.indexOf('"binary":true,"length":3,"hex":"0c0d0e"') >= 0, 'the view sent its 3 bytes');
        test.check(log.indexOf('"binary":true,"length":0,"hex":""') >= 0, 'a plain object sent an empty message');
        test.check(log.indexOf('"path":"/r7%20x?q%20y%01%7F%C3%A9"') >= 0, 'the odd path as browsers send it');
        test.check(log.indexOf('X-Injected') < 0 && log.indexOf('"path":"/z"') < 0, 'the refused ones never connected');
        keeper.close();
        test.finish();
    }
    if (frame === 1100 && !logChecked) {
        test.check(false, 'everything done in time: ' + JSON.stringify(parts));
        keeper.close();
        test.finish();
    }
}
