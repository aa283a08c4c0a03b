// XMLHttpRequest from script against the fixture server: the order of events
// of every ending, response types, time-outs, send arguments, methods and
// headers on the wire, and reuse.
require('jsb-adapter/peer.js');

var waiting = [];
// Waits in the run loop's time: virtual in a fast run, held to the wall clock
// while a request is in flight.
function after(ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); }
function gameTick() {
    var now = performance.now();
    var due = waiting.filter(function (w) { return w.at <= now; });
    waiting = waiting.filter(function (w) { return w.at > now; });
    due.forEach(function (w) { w.fn(); });
}

// A new request recording its events as text.
function recorder() {
    var xhr = new XMLHttpRequest();
    xhr.events = [];
    ['loadstart', 'load', 'loadend', 'abort', 'error', 'timeout'].forEach(function (name) {
        xhr['on' + name] = function () { xhr.events.push(name); if (xhr.then && name === 'loadend') xhr.then(); };
    });
    xhr.onreadystatechange = function () { xhr.events.push('state' + xhr.readyState); };
    return xhr;
}

// The raw request the fixture received, from the /echo body.
function parseEcho(text) {
    var head = text.split('\r\n\r\n')[0].split('\r\n');
    return { line: head[0], headers: head.slice(1), body: text.substring(text.indexOf('\r\n\r\n') + 4) };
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

testCase('a response', function (done) {
    var x = recorder();
    test.equal(x.open('GET', peer.url('/status/200')), true, 'open');
    x.send();
    x.then = function () {
        test.equal(x.events, ['state1', 'loadstart', 'state4', 'load', 'loadend'], 'events of a response');
        test.equal(x.status, 200, 'status');
        test.equal(x.statusText, 'OK', 'status text');
        test.equal(x.responseText, 'status 200', 'text');
        test.equal(x.getResponseHeader('content-TYPE'), 'text/plain', 'a header by any case');
        test.check(/^content-length: 10\n/m.test(x.getAllResponseHeaders()), 'all headers: ' + x.getAllResponseHeaders());
        test.equal(x.open('GET', peer.url('/status/200')), false, 'open after DONE');
        done();
    };
});

testCase('handlers: the request as this, a throw, a non-function', function (done) {
    var x = new XMLHttpRequest(), seen = [];
    x.onloadstart = 'not a function';
    x.onreadystatechange = function () { seen.push(this === x ? 'this' : 'another this'); };
    x.onload = function () { seen.push('load'); throw new Error('thrown by an onload handler'); };
    x.onloadend = function () {
        seen.push('loadend');
        test.equal(seen, ['this', 'this', 'load', 'loadend'], 'handlers after a throw');
        done();
    };
    x.open('GET', peer.url('/status/200'));
    x.send();
});

testCase('404 is a response', function (done) {
    var x = recorder();
    x.open('GET', peer.url('/status/404'));
    x.send();
    x.then = function () {
        test.equal(x.events, ['state1', 'loadstart', 'state4', 'load', 'loadend'], 'events of a 404');
        test.equal([x.status, x.statusText, x.responseText], [404, 'Not', 'status 404'], 'status of a 404');
        done();
    };
});

testCase('a failure', function (done) {
    var x = recorder();
    x.open('GET', 'http://127.0.0.1:1/');
    x.send();
    x.then = function () {
        test.equal(x.events, ['state1', 'loadstart', 'state4', 'error', 'loadend'], 'events of a failure');
        test.equal([x.status, x.readyState, x.responseText], [0, 4, ''], 'state after a failure');
        done();
    };
});

testCase('a time-out', function (done) {
    var x = recorder();
    x.open('GET', peer.url('/slow?ms=800'));
    x.timeout = 200;
    x.send();
    x.then = function () {
        test.equal(x.events, ['state1', 'loadstart', 'timeout', 'loadend'], 'events of a time-out');
        test.equal(x.readyState, 0, 'UNSENT after a time-out');
        x.then = null;
        // The response arrives later and is dropped.
        after(1000, function () {
            test.equal(x.events.length, 4, 'nothing after the late response');
            done();
        });
    };
});

testCase('abort, and abort then the time-out', function (done) {
    var x = recorder();
    x.open('GET', peer.url('/slow?ms=500'));
    x.timeout = 200;
    x.send();
    x.abort();
    test.equal(x.events, ['state1', 'loadstart', 'state4', 'abort', 'loadend'], 'events of an abort');
    test.equal(x.readyState, 0, 'UNSENT after abort');
    after(900, function () {
        test.equal(x.events.length, 5, 'no time-out and no response after an abort');
        // Reuse after abort: open works again and the request goes out.
        x.events = [];
        test.equal(x.open('POST', peer.url('/echo')), true, 'open after abort');
        x.timeout = 0;
        x.send('again');
        x.then = function () {
            test.equal(x.events, ['state1', 'loadstart', 'state4', 'load', 'loadend'], 'events of the reused object');
            test.equal(parseEcho(x.responseText).body, 'again', 'the reused object sent its body');
            done();
        };
    });
});

// Reuse at once after a time-out or an abort, while the first exchange still
// runs: only the second send's answer is taken, once, whether it comes before
// or after the first one's. Each row: how the first send ends; the second
// URL; its body.
var reuseRows = [
    ['a time-out', '/final', 'final body'],
    ['a time-out', '/drip?ms=100&n=6', 'dddddd'],
    ['an abort', '/final', 'final body'],
    ['an abort', '/drip?ms=100&n=6', 'dddddd'],
];
reuseRows.forEach(function (row) {
    testCase('reuse at once after ' + row[0] + ', then ' + row[1], function (done) {
        var x = recorder();
        function reuse() {
            x.then = null;
            x.events = [];
            test.equal(x.open('GET', peer.url(row[1])), true, 'open at once after ' + row[0]);
            x.timeout = 0;
            x.send();
            x.then = function () {
                x.then = null;
                // Past the first exchange's answer (300 ms after the first send).
                after(900, function () {
                    test.equal(x.events, ['state1', 'loadstart', 'state4', 'load', 'loadend'],
                               'one ending, of the second send, after ' + row[0] + ' and ' + row[1]);
                    test.equal(x.responseText, row[2], 'the second send\'s body after ' + row[0]);
                    done();
                });
            };
        }
        x.open('GET', peer.url('/slow?ms=300'));
        if (row[0] === 'a time-out') {
            x.timeout = 100;
            x.then = reuse;
            x.send();
        } else {
            x.send();
            x.abort();
            reuse();
        }
    });
});

testCase('response types', function (done) {
    var x = recorder();
    x.open('GET', peer.url('/hex/7b2261223a317d'));
    x.responseType = 'json';
    test.equal(x.responseType, 'json', 'responseType json');
    test.equal(x.response, null, 'json before DONE');
    x.responseType = 'blob';
    test.equal(x.responseType, 'json', 'an unknown type keeps the old one');
    x.send();
    x.then = function () {
        test.equal(x.response, { a: 1 }, 'json after DONE');
        var y = recorder();
        y.open('GET', peer.url('/hex/00ff7f'));
        y.responseType = 'arraybuffer';
        test.equal(y.response, null, 'arraybuffer before DONE');
        y.send();
        y.then = function () {
            var a = y.response, b = y.response;
            test.check(a instanceof ArrayBuffer && a !== b, 'a fresh ArrayBuffer per read');
            test.equal(Array.prototype.slice.call(new Uint8Array(a)), [0, 255, 127], 'bytes');
            var z = recorder();
            z.open('GET', peer.url('/status/200'));
            z.responseType = 'json';
            z.send();
            z.then = function () {
                test.equal(z.response, null, 'json of a text that is not JSON');
                z.responseType = 'document';
                test.equal(z.responseType, undefined, 'document reads as undefined');
                test.equal(z.response, undefined, 'document: an error and undefined');
                done();
            };
        };
    };
});

testCase('invalid UTF-8 and NUL in a text body', function (done) {
    var x = recorder();
    x.open('GET', peer.url('/hex/41ff0042'));
    x.send();
    x.then = function () {
        test.equal(x.responseText, 'A\ufffd\u0000B', 'U+FFFD for the bad byte, the NUL kept');
        done();
    };
});

testCase('constructor arguments reach _ctor', function (done) {
    XMLHttpRequest.prototype._ctor = function (a, b) { this.ctorArgs = [a, b]; };
    var x = new XMLHttpRequest(5, 'six');
    delete XMLHttpRequest.prototype._ctor;
    test.equal(x.ctorArgs, [5, 'six'], '_ctor got the arguments');
    test.equal(x.readyState, 0, 'the object is a working request');
    done();
});

testCase('timeout values', function (done) {
    var x = new XMLHttpRequest();
    test.equal(x.timeout, 10000, 'a new object');
    x.timeout = 5000;
    test.equal(x.timeout, 7000, 'after 5000');
    x.timeout = '5000';
    test.equal(x.timeout, 7000, 'a string is refused');
    x.timeout = -1;
    test.equal(x.timeout, 2000, '-1 saturates to 0');
    done();
});

// Each row: open's method, send's argument; what the server received.
var sendRows = [
    ['POST', 'text', 'POST /echo HTTP/1.1', 'text'],
    ['post', 'lower', 'POST /echo HTTP/1.1', 'lower'],
    ['Post', 'mixed', 'POST /echo HTTP/1.1', 'mixed'],
    ['get', 'dropped', 'GET /echo HTTP/1.1', ''],
    ['PUT', new Uint8Array([65, 66, 67]), 'PUT /echo HTTP/1.1', 'ABC'],
    ['PATCH', new Uint8Array([1, 65, 66, 2]).subarray(1, 3), 'PATCH /echo HTTP/1.1', 'AB'],
    ['DELETE', new Uint8Array([68, 69]).buffer, 'DELETE /echo HTTP/1.1', 'DE'],
    ['POST', undefined, 'POST /echo HTTP/1.1', ''],
    ['POST', null, 'POST /echo HTTP/1.1', ''],
];
sendRows.forEach(function (row) {
    testCase('send ' + row[0] + ' ' + String(row[1]), function (done) {
        var x = recorder();
        x.open(row[0], peer.url('/echo'));
        x.send(row[1]);
        x.then = function () {
            var echo = parseEcho(x.responseText);
            test.equal([echo.line, echo.body], [row[2], row[3]], 'on the wire for ' + row[0]);
            done();
        };
    });
});

testCase('send arguments that send nothing', function (done) {
    var before = peer.log().length;
    [42, true, {}].forEach(function (arg) {
        var x = recorder();
        x.open('POST', peer.url('/echo'));
        x.send(arg);
        test.equal(x.events, ['state1'], 'nothing sent for ' + typeof arg);
    });
    after(300, function () {
        test.equal(peer.log().length, before, 'the server saw nothing');
        done();
    });
});

testCase('methods open refuses', function (done) {
    var before = peer.log().length;
    ['GET / HTTP/1.1\r\nX: y', 'G T', '(', '', 'GET\u0000'].forEach(function (method) {
        var x = recorder();
        test.equal(x.open(method, peer.url('/echo')), false, 'open refuses ' + JSON.stringify(method));
        test.equal(x.readyState, 0, 'still UNSENT');
        var thrown = 'nothing';
        try { x.send(); } catch (e) { thrown = e.name; }
        test.equal(thrown, 'InvalidStateError', 'a send after a refused open throws');
        test.equal(x.events, [], 'a send after a refused open starts nothing');
    });
    after(300, function () {
        var lines = peer.log().slice(before);
        test.check(lines.every(function (l) { return JSON.parse(l).path === '/'; }), 'nothing reached /echo: ' + lines);
        done();
    });
});

testCase('request headers', function (done) {
    var x = recorder();
    x.open('GET', peer.url('/echo'));
    x.setRequestHeader('X-A', 'one');
    x.setRequestHeader('X-A', 'two');
    x.setRequestHeader('x-a', 'other');
    x.setRequestHeader('X-Bad', 'v\r\nX-Injected: 1');
    x.setRequestHeader('X-Bad\n', 'v');
    x.setRequestHeader('X-Nul', 'a\u0000b');
    x.send();
    x.then = function () {
        var headers = parseEcho(x.responseText).headers;
        test.check(headers.indexOf('X-A: one,two') >= 0, 'joined: ' + headers);
        test.check(headers.indexOf('x-a: other') >= 0, 'another case is another header');
        test.check(!headers.some(function (h) { return /Injected|X-Bad|X-Nul/.test(h); }), 'refused: ' + headers);
        // A reused object sends none of its earlier headers.
        x.then = null;
        x.abort();
        x.open('GET', peer.url('/echo'));
        x.send();
        x.then = function () {
            var again = parseEcho(x.responseText).headers;
            test.check(!again.some(function (h) { return /^X-A/i.test(h); }), 'open cleared the headers: ' + again);
            done();
        };
    };
});

testCase('a handler assigned after send', function (done) {
    var x = new XMLHttpRequest();
    x.open('GET', peer.url('/final'));
    x.send();
    x.onload = function () {
        test.equal(x.responseText, 'final body', 'the later handler ran');
        done();
    };
});
