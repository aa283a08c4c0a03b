// SocketIO from script against a socket.io 4.8.4 server (allowEIO3) over
// wss with the test CA (bundle_socketio) or over ws (bundle_socketio-ws): connect arguments, payload conversions, "on"
// replacement, null data, the disconnect line, a SocketIO object kept only
// by its own handlers through a synchronous collection. Runs with the test
// hooks (GAME_RUNTIME_TEST_HOOKS=1).
require('jsb-adapter/peer.js');

var base = peer.wsBase;

var waiting = [];
function after(ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); }
// Checks cond every frame until it holds (or 30 s pass), then calls fn. The
// bound is on the wall clock: with no connection open the frames run faster
// than real time, and the peer's log comes from another process.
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
function logged(line) { return peer.log().indexOf(line) >= 0; }

var cases = [];
function testCase(name, fn) { cases.push({ name: name, fn: fn }); }
function next() {
    var c = cases.shift();
    if (!c) { test.finish(); close(); return; }
    log('case: ' + c.name);
    c.fn(function () { after(0, next); });
}
after(0, next);

testCase('the class', function (done) {
    test.equal(typeof SocketIO.connect, 'function', 'connect is static');
    test.equal(SocketIO.close(), undefined, 'close does nothing');
    done();
});

if (peer.tls) testCase('three arguments: only the third is the CA file', function (done) {
    // The handshake pins the ".der" named after the CA file; a missing one
    // fails the handshake and names itself.
    var errors = [];
    var a = SocketIO.connect(base + '/', 'first.pem');
    a.on('error', function (e) { errors.push('a ' + e); });
    var b = SocketIO.connect(base + '/', 'ignored.pem', 'third.pem');
    b.on('error', function (e) { errors.push('b ' + e); });
    // With three arguments a second one that is a string is not the CA file.
    var c = SocketIO.connect(base + '/', 'ignored.pem', 7);
    var cConnected = false;
    c.on('connect', function (d) { cConnected = true; });
    when(function () { return errors.length === 2 && cConnected; }, 'two errors and a connect', function () {
        test.check(errors.some(function (e) { return /^a .*first\.der/.test(e); }), 'two arguments: ' + errors);
        test.check(errors.some(function (e) { return /^b .*third\.der/.test(e); }), 'three arguments: ' + errors);
        test.check(!errors.some(function (e) { return /ignored/.test(e); }), 'the second of three is ignored');
        c.disconnect();
        done();
    });
});

testCase('events and payloads', function (done) {
    var s = SocketIO.connect(base + '/');
    var got = {};
    s.tag = 'main';
    test.equal(s.tag, 'main', 'tag');
    s.on('connect', function (d) {
        got.connect = d;
        s.emit('echo');
        s.emit('echo', undefined);
        s.emit('echo', null);
        s.emit('echo', { a: 1 });
        s.emit('echo', 2.5);
        s.emit('poke', 'x');
    });
    s.on('echo', function () { got.first = true; });
    // A second "on" for the same name replaces the first.
    var echoes = [];
    s.on('echo', function (d) { echoes.push(d); });
    s.on('poked', function (d) { got.poked = d; });
    var disconnects = [];
    s.on('disconnect', function (d) { disconnects.push(d); });
    // The server's log may trail its answers.
    when(function () { return echoes.length === 5 && 'poked' in got && logged('event / echo ["[object Object]"]'); }, 'five echoes', function () {
        test.equal(got.connect, null, 'connect carries null');
        test.equal(got.first, undefined, 'the replaced callback is not called');
        test.equal(echoes, ['""', '""', '""', '"[object Object]"', '"2.5"'], 'payloads as strings');
        test.check(logged('event / echo [""]'), 'no payload is an empty one');
        test.check(logged('event / echo ["[object Object]"]'), 'a plain object arrives as its string');
        test.equal(got.poked, null, 'an event without data gives null');
        s.disconnect();
        when(function () { return disconnects.length === 1; }, 'disconnect', function () {
            test.equal(disconnects[0], null, 'disconnect carries null');
            s.emit('echo', 'late');
            done();
        });
    });
});

testCase('an object kept only by its own handlers', function (done) {
    var result = null;
    (function () {
        var s = SocketIO.connect(base + '/chat');
        s.on('connect', function () { s.emit('echo', 'kept'); });
        s.on('echo', function (d) { result = d; s.disconnect(); });
    })();
    __testCollectGarbage();
    after(50, function () {
        __testCollectGarbage();
        when(function () { return result !== null; }, 'the echo', function () {
            test.equal(result, '"kept"', 'events reach a SocketIO object after a collection');
            done();
        });
    });
});

testCase('every disconnect writes its line, also without a callback', function (done) {
    var s = SocketIO.connect(base + '/');
    var connected = false;
    s.on('connect', function () { connected = true; s.disconnect(); });
    when(function () { return connected && logged('disconnect /'); }, 'the server seeing it', function () {
        after(100, done);
    });
});
