// SocketIO from script against a socket.io 4.8.4 server (allowEIO3) that
// can answer the handshake with canned text and flood a client with packets
// it cannot read; over ws:// (bundle_socketio-faults) or wss://
// (bundle_socketio-faults-wss). The runner checks the log: bad frames are
// counted, not printed one by one, and URLs show neither user information
// nor their query.
require('jsb-adapter/peer.js');

var base = peer.wsBase;

var waiting = [];
function after(ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); }
// Checks cond every 10 ms until it holds (or 30 s pass on the wall clock),
// then calls fn.
function when(cond, what, fn) {
    var until = Date.now() + 30000;
    (function poll() {
        if (cond()) { fn(); return; }
        if (Date.now() > until) { test.check(false, 'timed out waiting for ' + what); fn(); return; }
        after(10, poll);
    })();
}
function gameTick() {
    var now = performance.now();
    var due = waiting.filter(function (w) { return w.at <= now; });
    waiting = waiting.filter(function (w) { return w.at > now; });
    due.forEach(function (w) { w.fn(); });
}

var cases = [];
function testCase(name, fn) { cases.push({ name: name, fn: fn }); }
function next() {
    var c = cases.shift();
    if (!c) { test.finish(); close(); return; }
    log('case: ' + c.name);
    c.fn(function () { after(0, next); });
}
after(0, next);

// The next handshake request gets `answer` as its whole body.
function cannedHandshake(answer, then) {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', peer.url('/fault/handshake', peer.tls));
    xhr.onload = function () { test.equal(xhr.responseText, 'queued', 'the answer is queued'); then(); };
    xhr.onerror = function () {
        test.check(false, 'the control request failed: status ' + xhr.status + ' ' + xhr.statusText);
        then();
    };
    xhr.send(answer);
}

// Connects through a canned handshake answer; calls back with the events
// seen up to the disconnect (and a little after it).
function connectThrough(answer, url, then) {
    cannedHandshake(answer, function () {
        var s = SocketIO.connect(url);
        var seen = [];
        ['connect', 'error', 'disconnect'].forEach(function (name) {
            s.on(name, function (d) { seen.push(name === 'error' ? 'error: ' + d : name); });
        });
        when(function () { return seen.indexOf('disconnect') >= 0; }, 'the disconnect', function () {
            after(200, function () { then(seen); });
        });
    });
}

testCase('a handshake answer of neither form is an error, then disconnect', function (done) {
    var answers = [
        '14:0{"sid":"abc",',                 // a 1.x answer cut short
        '0{"sid":"abc","pingInterval":25000', // an open packet without its end
        '0{"sid":5}',                         // no session id
        '<html><body>Not here</body></html>',
        'abc',
        'Xy9:15:25',                          // a 0.9 answer without its transports
    ];
    (function one() {
        var answer = answers.shift();
        if (answer === undefined) { done(); return; }
        connectThrough(answer, base + '/', function (seen) {
            test.equal(seen.length, 2, answer + ': two events: ' + JSON.stringify(seen));
            test.check(/^error: .*not understood/.test(seen[0]), answer + ': an error first: ' + seen[0]);
            test.equal(seen[1], 'disconnect', answer + ': then the disconnect');
            one();
        });
    })();
});

testCase('answers of both forms still connect', function (done) {
    // What socket.io 4 (allowEIO3) would answer, and a 0.9 answer whose
    // transport the server then refuses (it speaks 1.x): the handshake is
    // read, the WebSocket opens to the 0.9 path and fails, so "disconnect"
    // comes alone.
    var s = SocketIO.connect(base + '/');
    var connected = false;
    s.on('connect', function () { connected = true; s.disconnect(); });
    when(function () { return connected; }, 'the connect', function () {
        connectThrough('Xy9:15:25:websocket,xhr-polling', base + '/', function (seen) {
            test.equal(seen, ['disconnect'], 'a 0.9 answer is read as one: ' + JSON.stringify(seen));
            done();
        });
    });
});

testCase('a log line names the URL without its user information or query', function (done) {
    var url = base.replace('//', '//player:hunter2@') + '/?token=abc123';
    connectThrough('garbage', url, function (seen) {
        test.equal(seen.length, 2, 'error and disconnect: ' + JSON.stringify(seen));
        done();
    });
});

testCase('a flood of packets that are not Socket.IO ones is counted', function (done) {
    var s = SocketIO.connect(base + '/');
    var flooded = false, disconnected = false;
    s.on('connect', function () { s.emit('flood', '20000'); });
    s.on('flooded', function () { flooded = true; s.disconnect(); });
    s.on('disconnect', function () { disconnected = true; });
    when(function () { return flooded && disconnected; }, 'the flood and the disconnect', function () {
        // Still usable: a new connection works.
        var t = SocketIO.connect(base + '/');
        var echoed = null;
        t.on('connect', function () { t.emit('echo', 'after'); });
        t.on('echo', function (d) { echoed = d; t.disconnect(); });
        when(function () { return echoed !== null; }, 'the echo after the flood', function () {
            test.equal(echoed, '"after"', 'a new connection works');
            done();
        });
    });
});
