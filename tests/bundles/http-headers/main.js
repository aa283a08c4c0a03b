// Response header fields as XMLHttpRequest sees them, from
// tests/servers/range_server.py serving the writable path's "served/"
// folder. The fields come as trailers after a chunked body: curl takes any
// number of those. Joining them must take time linear in their length (a
// name seen before gets ", value" on its first line, whatever its case), and
// a header text past 1 MiB fails the exchange.
require('jsb-adapter/peer.js');

var files = jsb.FileUtils.getInstance();
var served = files.getWritablePath() + 'served/';
files.createDirectory(served);
files.writeStringToFile('the body', served + 'a.txt');

var waiting = [];
function after(ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); }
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

// One GET to its end: 'load' or 'error', within 30 s of wall clock (joining
// the fields line by line against every earlier line took minutes here).
function get(path, then) {
    var xhr = new XMLHttpRequest();
    var until = Date.now() + 30000;
    var ended = null;
    xhr.onload = function () { ended = 'load'; };
    xhr.onerror = function () { ended = 'error'; };
    xhr.open('GET', peer.url(path));
    xhr.timeout = 60000;
    xhr.send();
    (function poll() {
        if (ended) { then(xhr, ended); return; }
        if (Date.now() > until) { test.check(false, 'no end within 30 s: ' + path); then(xhr, 'none'); return; }
        after(10, poll);
    })();
}

testCase('40,000 names, then the last one 150,000 times more', function (done) {
    get('/a.txt?trailers=40000&repeat=150000', function (xhr, ended) {
        test.equal([ended, xhr.status, xhr.responseText], ['load', 200, 'the body'], 'the exchange');
        test.equal(xhr.getResponseHeader('t0'), 'v', 'the first name');
        var last = xhr.getResponseHeader('T39999');
        test.equal(last.length, 1 + 150000 * 3, 'the last name holds its 150,001 values');
        test.equal(last.slice(0, 7), 'v, v, v', 'joined with ", "');
        test.equal(xhr.getResponseHeader('x-dup'), 'one, two, three', 'one name in three cases');
        test.equal(xhr.getResponseHeader('x-blank'), '', 'a blank value is empty');
        var names = xhr.getAllResponseHeaders().split('\n').filter(function (l) { return /^t\d+: /.test(l); });
        test.equal(names.length, 40000, 'every name once');
        done();
    });
});

testCase('a header text past 1 MiB', function (done) {
    get('/a.txt?trailers=200000', function (xhr, ended) {
        test.equal([ended, xhr.status], ['error', 0], 'the exchange fails');
        done();
    });
});
