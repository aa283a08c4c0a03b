// A server that contradicts itself or stops early (tests/servers/
// hostile_http.py), met by XMLHttpRequest and by the Downloader
// (bundle_http-hostile): each row the sound answer. A body is framed by one
// Content-Length or by its chunks, and a coded body decodes to its end;
// anything else is no answer, never a 200 holding the part that came (a cut
// JSON text would read as success).
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var json = '{"errno": "0", "transactionId": "T1", "z": "1"}';
var files = jsb.FileUtils.getInstance();
var out = files.getWritablePath() + 'hostile/';
files.createDirectory(out);

// [path, the XMLHttpRequest's answer: the body, or null for an error]
var xhrRows = [
    ['/ok/x', json],
    ['/lengths/10+17/x', null],
    ['/te-lengths/identity/10+17/x', null],
    ['/te-lengths/-/10+17/x', null],
    ['/length-text/10x/17/x', null],
    ['/short/17/10/x', null],
    ['/chunked-cut/x', null],
    ['/coded/gzip/whole/x', json],
    ['/coded/deflate/whole/x', json],
    ['/coded/deflate-raw/whole/x', json],
    ['/coded/br/whole/x', json],
    ['/coded/zstd/whole/x', json],
    ['/coded/gzip,deflate/whole/x', json],
    ['/coded/gzip/twomembers/x', json],
    ['/coded/gzip/empty/x', ''],
    ['/coded/gzip/half/x', null],
    ['/coded/gzip/notrailer/x', null],
    ['/coded/gzip/garbage/x', null],
    ['/coded/deflate/half/x', null],
    ['/coded/br/half/x', null],
    ['/coded/zstd/half/x', null],
    ['/coded/compress/whole/x', null],
    // A few KB that unfold to 40 MiB between the codings, and to nothing
    // at the end: the work is bounded, not only what comes out.
    ['/coded/gzip,gzip,gzip/unfolding/x', null],
    ['/coded/gzip,gzip,gzip,gzip,gzip/unfolding/x', null],
];

xhrRows.forEach(function (row) {
    testCase('XMLHttpRequest ' + row[0], function (done) {
        var x = new XMLHttpRequest();
        var outcome = null;
        x.onload = function () { outcome = ['load', x.status, x.responseText]; };
        x.onerror = function () { outcome = ['error', x.status, x.responseText]; };
        x.ontimeout = function () { outcome = ['timeout']; };
        x.timeout = 8000;
        x.open('GET', peer.url(row[0]));
        x.send();
        when(function () { return outcome !== null; }, row[0], function () {
            var expected = row[1] === null ? ['error', 0, ''] : ['load', 200, row[1]];
            test.equal(outcome, expected, 'XMLHttpRequest ' + row[0]);
            done();
        }, 15);
    });
});

// [path, the Downloader's answer: true for success, else a piece of the
// error text]. It asks for no coding and stores what is served: a coded
// body is kept as sent.
var downloadRows = [
    ['/ok/d', true],
    ['/lengths/10+17/d', 'bad answer: Content-Length 10 and 17 differ'],
    ['/te-lengths/identity/10+17/d', 'bad answer: Content-Length 10 and 17 differ'],
    ['/te-lengths/-/10+17/d', 'bad answer: Content-Length 10 and 17 differ'],
    ['/length-text/10x/17/d', 'bad answer: Content-Length 10x is not a length'],
    ['/short/17/10/d', 'transfer closed'],
    ['/chunked-cut/d', 'transfer closed'],
    ['/coded/gzip/whole/d', true],
];

downloadRows.forEach(function (row, i) {
    testCase('Downloader ' + row[0], function (done) {
        var d = new jsb.Downloader({ countOfMaxProcessingTasks: 1, timeoutInSeconds: 8, tempFileNameSuffix: '.tmp' });
        var outcome = null;
        d.setOnFileTaskSuccess(function () { outcome = ['ok']; });
        d.setOnTaskError(function (task, code, internal, text) { outcome = ['error', code, text]; });
        var path = out + 'row' + i + '.bin';
        d.createDownloadFileTask(peer.url(row[0]), path, 'row' + i);
        when(function () { return outcome !== null; }, row[0], function () {
            if (row[1] === true) {
                test.equal(outcome, ['ok'], 'Downloader ' + row[0]);
                var data = files.getDataFromFile(path);
                if (row[0] === '/ok/d') {
                    test.equal(data && data.length, json.length, 'the file holds the body');
                } else {
                    test.check(data && data.length === 60 && data[0] === 0x1f && data[1] === 0x8b,
                               'the coded body as sent: ' + (data && data.length) + ' bytes');
                }
            } else {
                test.check(outcome && outcome[0] === 'error' && outcome[1] === -3 && outcome[2].indexOf(row[1]) >= 0,
                           'Downloader ' + row[0] + ': ' + JSON.stringify(outcome));
                test.check(!files.isFileExist(path), 'Downloader ' + row[0] + ': no file');
            }
            done();
        }, 15);
    });
});

runCases(function () {
    // What the server was told XMLHttpRequest may be sent: every coding
    // curl knows; the Downloader asks for none.
    var asked = peer.records().filter(function (r) { return r.path === '/coded/gzip/whole/x'; })[0] || {};
    test.equal(asked.acceptEncoding, 'deflate, gzip, br, zstd', 'XMLHttpRequest asks for every coding');
    var plain = peer.records().filter(function (r) { return r.path === '/coded/gzip/whole/d'; })[0] || {};
    test.equal(plain.acceptEncoding, null, 'the Downloader asks for none');
    test.finish();
    close();
});
