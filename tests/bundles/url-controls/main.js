// URLs whose host holds a NUL, a control or a space character, against
// tests/servers/ws_frames.py serving TLS with a certificate for another host
// (other.invalid) that the test CA signed (bundle_url-controls). A game that
// tested `url.startsWith('wss://localhost')` must not reach a server whose
// name nobody checked: every reader of URLs refuses such a URL before any
// connection (the WebSocket constructor, XMLHttpRequest.open, the
// Downloader, Socket.IO, the web view's loads), and the server sees none.
// The same server by its own name is refused for its certificate.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var port = peer.port;
var hosts = [
    ['a NUL', 'localhost\u0000.x'],
    ['a tab', 'localhost\t.x'],
    ['a space', 'local host'],
    ['a line feed', 'localhost\n.x'],
    ['DEL', 'localhost\u007f.x'],
    ['a no-break space', 'localhost\u00a0.x'],
    ['an ideographic space', 'localhost\u3000.x'],
];
// A backslash ends the host for every client alike, as it does for
// browsers (one parser): tests/bundles/url-clients reaches that host.
function url(scheme, host, path) { return scheme + '://' + host + ':' + port + path; }
function seenByServer(path) {
    return peer.records().some(function (r) { return r.path && r.path.indexOf(path) === 0; });
}

testCase('the certificate is checked against the name', function (done) {
    var ws = new WebSocket(url('wss', 'localhost', '/frame/5?plain'));
    var events = [];
    ws.onopen = function () { events.push('open'); };
    ws.onmessage = function () { events.push('message'); };
    ws.onerror = function () { events.push('error'); };
    ws.onclose = function () { events.push('close'); };
    when(function () { return events.indexOf('close') >= 0; }, 'the refusal', function () {
        test.equal(events, ['error', 'close'], 'a certificate for another host is refused');
        done();
    });
});

hosts.forEach(function (row) {
    testCase('a host holding ' + row[0], function (done) {
        var tag = '?' + encodeURIComponent(row[0]);
        // WebSocket: the constructor fails as for an empty URL.
        var ws, events = [];
        try { ws = new WebSocket(url('wss', row[1], '/frame/5' + tag)); } catch (e) { ws = e; }
        test.check(ws instanceof TypeError, row[0] + ': no WebSocket: ' + ws);
        if (!(ws instanceof TypeError)) {
            ws.onopen = function () { events.push('open'); };
            ws.onmessage = function () { events.push('message'); };
            ws.onerror = function () { events.push('error'); };
            ws.onclose = function () { events.push('close'); };
        }
        // XMLHttpRequest: open fails.
        var xhr = new XMLHttpRequest();
        test.equal(xhr.open('GET', url('https', row[1], '/xhr' + tag)), false, row[0] + ': open is refused');
        test.equal(xhr.readyState, 0, row[0] + ': the request stays UNSENT');
        // The Downloader: the task fails before the call returns.
        var d = new jsb.Downloader();
        var failed = [];
        d.setOnTaskError(function (task, code, internal, text) { failed.push([code, text]); });
        d.setOnFileTaskSuccess(function () { failed.push(['success']); });
        var task = d.createDownloadFileTask(url('https', row[1], '/download' + tag),
                                            jsb.FileUtils.getInstance().getWritablePath() + 'download.bin', 'd');
        test.equal(task, null, row[0] + ': no download task');
        test.check(failed.length === 1 && failed[0][0] === -1 && /^URL refused: /.test(failed[0][1]),
                   row[0] + ': the download fails at once: ' + JSON.stringify(failed));
        // Socket.IO: an error, then the disconnect.
        var s = SocketIO.connect(url('wss', row[1], '/' + tag));
        var seen = [];
        s.on('connect', function () { seen.push('connect'); });
        s.on('error', function () { seen.push('error'); });
        s.on('disconnect', function () { seen.push('disconnect'); });
        // The web view: the load fails, and nothing finishes.
        var view = new jsb.WebView();
        var loads = [];
        view.setOnDidFinishLoading(function (sender, u) { loads.push('finish'); });
        view.setOnDidFailLoading(function (sender, u) { loads.push('fail'); });
        view.loadURL(url('http', row[1], '/page' + tag));
        when(function () { return seen.indexOf('disconnect') >= 0 && loads.length > 0; }, row[0] + ': the outcomes', function () {
            // Time for anything that did go out to reach the server.
            after(500, function () {
                test.equal(events, [], row[0] + ': no WebSocket event');
                test.equal(seen, ['error', 'disconnect'], row[0] + ': Socket.IO');
                test.equal(loads, ['fail'], row[0] + ': the web view');
                test.equal(failed.length, 1, row[0] + ': the download ended once');
                test.check(!seenByServer('/frame/5' + tag) && !seenByServer('/xhr' + tag) &&
                           !seenByServer('/download' + tag) && !seenByServer('/socket.io'),
                           row[0] + ': the server saw nothing');
                done();
            });
        });
    });
});

runCases(function () { test.finish(); close(); });
