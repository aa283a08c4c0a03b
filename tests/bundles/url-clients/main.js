// Hostile addresses × every client a game reaches from script
// (bundle_url-clients): XMLHttpRequest, the Downloader, jsb.loadImage,
// WebSocket and Socket.IO. Every name asked is answered with 127.0.0.1 and
// logged (tests/network/answering_resolver_preload.c), and the server
// (tests/servers/url_witness.py) logs the Host of every request. Each
// client must reach exactly the host the URL Standard's parser finds (the
// host its checks judged): that name is the only one looked up, and the
// server hears that Host; or, for an address a client refuses, no name is
// looked up and nothing reaches the server.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var files = jsb.FileUtils.getInstance();
var dir = files.getWritablePath();
var P = peer.port;

// [the address ({s}: http, or ws for WebSocket; {P}: the server's port;
// {c}: the client's tag, so no name is answered from an earlier row's
// cache), the host the parser finds (null: refused, nothing asked or
// sent), where a client differs {client: host or null}, and the path the
// server must see (Socket.IO's requests have paths of their own)].
var rows = [
    ['{s}:/evil.{c}.test:{P}/x://127.0.0.1', 'evil.{c}.test'],
    ['{s}://127.0.0.1:{P}/x://evil.{c}.test', '127.0.0.1'],
    ['{s}://127.0.0.1:{P}@h1.{c}.test:{P}/', 'h1.{c}.test'],
    ['{s}://h2.{c}.test:{P}#@127.0.0.1/', 'h2.{c}.test', { ws: null }],
    ['{s}:\\\\h3.{c}.test:{P}\\x', 'h3.{c}.test'],
    ['{s}:///h4.{c}.test:{P}/x', 'h4.{c}.test'],
    ['{s}:/127.0.0.1:{P}/x', '127.0.0.1'],
    ['{s}://%68%35.{c}.test:{P}/', 'h5.{c}.test'],
    ['{s}://H6.{C}.TEST.:{P}/', 'h6.{c}.test.'],
    ['{s}://b\u00fccher.{c}.test:{P}/', 'xn--bcher-kva.{c}.test'],
    ['{s}://\uff48\uff17\u3002{c}.test:{P}/', 'h7.{c}.test'],
    ['{s}://2130706433:{P}/', '127.0.0.1'],
    ['{s}://0x7f.0.0.1:{P}/', '127.0.0.1'],
    ['{s}://017700000001:{P}/', '127.0.0.1'],
    ['{s}://127.1:{P}/', '127.0.0.1'],
    ['{s}://u:p@h8.{c}.test:{P}/a/../b/./c', 'h8.{c}.test', {}, '/b/c'],
    ['{s}://h9.{c}.test:{P}/a\u0001b c?d e', 'h9.{c}.test', {}, '/a%01b%20c?d%20e'],
    ['{s}://h16.{c}.test:{P}/%2e%2E/x/%2E/y', 'h16.{c}.test', {}, '/x/y'],
    [' \u0001{s}://h10.{c}.te\u0000st:{P}/', null],
    ['{s}://h11.{c}.te st:{P}/', null],
    ['{s}://h12.{c}.te\tst:{P}/', null],
    ['{s}://h13.{c}\u00a0.test:{P}/', null],
    ['{s}://x.{c}.invalid:{P}/', null],
    ['{s}://x.{c}.INVALID.:{P}/', null],
    ['{s}://[::1/', null],
    ['{s}://h14.{c}.test:65536/', null],
    ['{s}:///', null],
    ['api:{P}/login', null, { sio: 'api' }],
    ['config.json', null, { sio: 'config.json' }],
    ['res/raw/a.png', null, { sio: 'res' }],
    ['//h15.{c}.test:{P}/x', null, { sio: 'h15.{c}.test' }],
    ['/login', null, { sio: 'login' }],
];
var clients = ['xhr', 'download', 'image', 'ws', 'sio'];
// Socket.IO's connections to a name that does not answer on port 80 (its
// scheme-less rows) fail at the connection: the name is still the one asked.
var noServer = { 'config.json': true, 'res': true, 'login': true };

function fill(text, client) {
    return text.replace(/\{s\}/g, client === 'ws' ? 'ws' : 'http').replace(/\{P\}/g, P)
               .replace(/\{c\}/g, client).replace(/\{C\}/g, client.toUpperCase());
}
function isNumeric(name) { return /^[0-9.]+$/.test(name) || name.indexOf(':') >= 0; }
function namesAsked() {
    var text = files.getStringFromFile(dir + 'names.log') || '';
    return text.split('\n').filter(function (n) { return n.length > 0 && !isNumeric(n); });
}
function hostsSeen(from) {
    return peer.records().slice(from).map(function (r) { return r.host; });
}

// What the script keeps: a Downloader or WebSocket nothing holds may be
// collected with its transfer, and tell nothing.
var kept = [];

// done(outcome) once; "no outcome" when none came within 20 s.
function run(client, url, done, timeoutSeconds) {
    var outcome = null;
    function end(what) { if (outcome === null) outcome = what; }
    when(function () { return outcome !== null; }, client + ' ' + JSON.stringify(url), function () {
        done(outcome === null ? 'no outcome' : outcome);
    }, 20);
    if (client === 'xhr') {
        var x = new XMLHttpRequest();
        kept.push(x);
        if (!x.open('GET', url)) { end('refused'); return; }
        x.onload = function () { end('load'); };
        x.onerror = function () { end('error'); };
        x.timeout = 8000;
        x.ontimeout = function () { end('timeout'); };
        x.send();
    } else if (client === 'download') {
        var d = new jsb.Downloader({ countOfMaxProcessingTasks: 1, timeoutInSeconds: timeoutSeconds || 8,
                                     tempFileNameSuffix: '.tmp' });
        kept.push(d);
        d.setOnTaskError(function () { end('error'); });
        d.setOnFileTaskSuccess(function () { end('ok'); });
        d.createDownloadFileTask(url, dir + 'download.bin', 'd');
    } else if (client === 'image') {
        // A body that is no image calls back without one; a refused or
        // failed download calls nothing.
        jsb.loadImage(url, function () { end('callback'); });
        after(1500, function () { end('none'); });
    } else if (client === 'ws') {
        var ws;
        try { ws = new WebSocket(url); } catch (e) { end('threw'); return; }
        kept.push(ws);
        ws.onerror = function () {};
        ws.onclose = function () { end('closed'); };
    } else {
        var s = SocketIO.connect(url);
        kept.push(s);
        s.on('connect', function () { end('connect'); });
        s.on('disconnect', function () { end('disconnect'); });
    }
}

rows.forEach(function (row, i) {
    clients.forEach(function (client) {
        var url = fill(row[0], client);
        var expected = row[2] && client in row[2] ? row[2][client] : row[1];
        if (expected !== null) expected = fill(expected, client);
        testCase(client + ' ' + JSON.stringify(url), function (done) {
            files.writeStringToFile('', dir + 'names.log');
            var from = peer.records().length;
            run(client, url, function (outcome) {
                // Time for anything that went out to reach the server (and
                // its log), or for what should to arrive.
                var reached = expected !== null && !noServer[expected];
                var until = Date.now() + (reached ? 5000 : 300);
                when(function () { return Date.now() >= until || (reached && hostsSeen(from).length > 0); },
                     'the server', function () {
                    var what = client + ' ' + JSON.stringify(url) + ' (' + outcome + ')';
                    var names = namesAsked();
                    var seen = hostsSeen(from);
                    if (expected === null) {
                        test.equal(names, [], what + ': no name is looked up');
                        test.equal(seen, [], what + ': nothing is sent');
                    } else {
                        test.equal(names, isNumeric(expected) ? [] : [expected], what + ': the name looked up');
                        if (noServer[expected]) {
                            test.equal(seen, [], what + ': no server there');
                        } else {
                            test.check(seen.length > 0, what + ': the server is reached');
                            seen.forEach(function (host) {
                                test.equal(host, expected + ':' + P, what + ': the host reached');
                            });
                            if (row[3] && client !== 'sio') {
                                test.equal(peer.records().slice(from).map(function (r) { return r.path; }),
                                           [row[3]], what + ': the path sent');
                            }
                        }
                    }
                    done();
                });
            });
        });
    });
});

// Credentials go only in answer to a challenge.
['xhr', 'download'].forEach(function (client) {
    testCase(client + ': credentials wait for the challenge', function (done) {
        var from = peer.records().length;
        run(client, 'http://us%20er:p%40ss@127.0.0.1:' + P + '/challenge/' + client, function (outcome) {
            var asked = peer.records().slice(from).map(function (r) { return r.authorization; });
            test.equal(asked, [null, 'Basic dXMgZXI6cEBzcw=='], client + ': first without, then with (' + outcome + ')');
            done();
        });
    });
});

// A server that drips a byte every 0.25 s ends the download: it is slower
// than the least speed (ENGINE_DOWNLOAD_MIN_BYTES_PER_SECOND, 100 here)
// over the task's time-out (2 s).
testCase('a dripping download ends', function (done) {
    var started = Date.now();
    run('download', 'http://127.0.0.1:' + P + '/drip/x', function (outcome) {
        test.equal(outcome, 'error', 'the dripping download fails');
        test.check(Date.now() - started < 6000, 'within the time-out and a little: ' + (Date.now() - started) + ' ms');
        done();
    }, 2);
});

// A WebSocket URL with a fragment makes no WebSocket, as in a browser.
testCase('a WebSocket fragment throws', function (done) {
    files.writeStringToFile('', dir + 'names.log');
    var thrown = null;
    try { new WebSocket('ws://frag.test:' + P + '/x#f'); } catch (e) { thrown = e; }
    test.check(thrown !== null, 'the constructor throws');
    after(300, function () {
        test.equal(namesAsked(), [], 'no name is looked up for it');
        done();
    });
});

runCases(function () { test.finish(); close(); });
