// jsb.Downloader from script against tests/servers/range_server.py, which
// serves the writable path's "served/" folder (written here first): file
// tasks and their task objects, the hints, argument failures, callbacks
// replaced and cleared, and collection (a Downloader held only by its own
// callbacks keeps working; one nothing reaches is collected, which cancels
// its transfer). Runs with the test hooks (GAME_RUNTIME_TEST_HOOKS=1); the
// failure lines are in stderr.golden.
require('jsb-adapter/peer.js');

var files = jsb.FileUtils.getInstance();
var dir = files.getWritablePath();
var served = dir + 'served/';
var out = dir + 'out/';

var waiting = [];
function after(ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); }
// Checks cond every frame until it holds (or 30 s of wall clock pass).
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
// Whether the server saw a client leave the answer for path early.
function leftEarly(path) {
    return peer.log().some(function (l) { var r = JSON.parse(l); return r.event === 'closed' && r.path === path; });
}

function bytes(n, seed) {
    var a = new Uint8Array(n);
    for (var i = 0; i < n; i++) a[i] = (i * 131 + seed) & 0xff;
    return a;
}
function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
}
files.createDirectory(served);
files.createDirectory(out);
var bodyA = bytes(50000, 1);
test.check(files.writeDataToFile(bodyA, served + 'a.bin'), 'wrote a.bin');
test.check(files.writeDataToFile(bytes(20000, 2), served + 'slow.bin'), 'wrote slow.bin');
// 20,000 bytes in 2,000-byte pieces every 40 ms: about 0.4 s.
var slow = '/slow.bin?chunk=2000&ms=40';

// Records what a Downloader reports.
function recorder(hints) {
    var d = hints === undefined ? new jsb.Downloader() : new jsb.Downloader(hints);
    d.events = [];
    d.setOnFileTaskSuccess(function (task) { d.events.push(['ok', task.identifier]); });
    d.setOnTaskError(function (task, code, internal, text) { d.events.push(['error', task.identifier, code, internal, text]); });
    d.setOnTaskProgress(function (task, received, total, expected) { d.events.push(['progress', task.identifier, received, total, expected]); });
    return d;
}
function finished(d) { return d.events.filter(function (e) { return e[0] !== 'progress'; }); }

var cases = [];
function testCase(name, fn) { cases.push({ name: name, fn: fn }); }
function next() {
    var c = cases.shift();
    if (!c) { test.finish(); close(); return; }
    log('case: ' + c.name);
    c.fn(function () { after(0, next); });
}
after(0, next);

testCase('a file task', function (done) {
    var d = recorder();
    var task = d.createDownloadFileTask(peer.url('/a.bin'), out + 'a.bin', 'id-a');
    test.equal(task, { identifier: 'id-a', requestURL: peer.url('/a.bin'), storagePath: out + 'a.bin' }, 'the task object');
    test.equal(d.events, [], 'no callback inside the call');
    when(function () { return finished(d).length > 0; }, 'a.bin', function () {
        test.equal(finished(d), [['ok', 'id-a']], 'one success');
        var progress = d.events.filter(function (e) { return e[0] === 'progress'; });
        var last = progress[progress.length - 1];
        test.equal(last && last.slice(3), [50000, 50000], 'the last progress report carries the final counts');
        test.equal(progress.reduce(function (n, e) { return n + e[2]; }, 0), 50000, 'the received counts add up');
        test.check(progress.every(function (e) { return e[1] === 'id-a'; }), 'every report names the task');
        test.check(sameBytes(files.getDataFromFile(out + 'a.bin'), bodyA), 'the file holds the body');
        test.check(!files.isFileExist(out + 'a.bin.tmp'), 'the resume file is gone');
        done();
    });
});

testCase('two arguments: the identifier is empty', function (done) {
    var d = recorder();
    var task = d.createDownloadFileTask(peer.url('/a.bin'), out + 'two.bin');
    test.equal(task && task.identifier, '', 'identifier ""');
    when(function () { return finished(d).length > 0; }, 'two.bin', function () {
        test.equal(finished(d), [['ok', '']], 'reported with ""');
        done();
    });
});

testCase('refused tasks', function (done) {
    var d = recorder();
    var result = d.createDownloadFileTask('', out + 'x.bin', 'empty-url');
    test.equal(d.events, [['error', 'empty-url', -1, 0, 'URL or storage path is empty.']],
               'the error callback runs before the call returns');
    test.equal(result, null, 'a refused task is null');
    d.events = [];
    test.equal(d.createDownloadFileTask(peer.url('/a.bin'), '', 'no-path'), null, 'no storage path');
    test.equal(d.events, [['error', 'no-path', -1, 0, 'URL or storage path is empty.']], 'no storage path: -1');
    var silent = new jsb.Downloader();
    test.equal(silent.createDownloadFileTask('', 'x'), null, 'without an error callback: null');
    // Wrong counts: one line each, undefined.
    test.equal(d.createDownloadFileTask(peer.url('/a.bin')), undefined, 'one argument');
    test.equal(d.createDownloadFileTask(peer.url('/a.bin'), out + 'y.bin', 'y', 4), undefined, 'four arguments');
    test.equal(d.setOnTaskError(), undefined, 'a setter without an argument');
    test.check(!files.isFileExist(out + 'y.bin'), 'nothing started');
    done();
});

testCase('a 404', function (done) {
    var d = recorder();
    d.createDownloadFileTask(peer.url('/missing.bin'), out + 'missing.bin', 'm');
    when(function () { return finished(d).length > 0; }, 'the 404', function () {
        test.equal(finished(d), [['error', 'm', -3, 0, 'Downloader: Failed to download ' + peer.url('/missing.bin') +
                                  ' with status code (404)']], 'one -3 with the status');
        test.check(!files.isFileExist(out + 'missing.bin'), 'no file');
        done();
    });
});

testCase('a 404 of a URL with a password and a query', function (done) {
    var d = recorder();
    var secret = peer.url('/missing.bin').replace('://', '://player:s3cret@') + '?token=t0ken';
    d.createDownloadFileTask(secret, out + 'missing2.bin', 'm2');
    when(function () { return finished(d).length > 0; }, 'the 404', function () {
        test.equal(finished(d), [['error', 'm2', -3, 0, 'Downloader: Failed to download ' + peer.url('/missing.bin') +
                                  '?\u2026 with status code (404)']], 'the text names the URL without its secrets');
        done();
    });
});

testCase('hints {2, 10, ".part"}', function (done) {
    var d = recorder({ countOfMaxProcessingTasks: 2, timeoutInSeconds: 10, tempFileNameSuffix: '.part' });
    d.setOnTaskProgress(function (task, received, total) { d.events.push(['progress', task.identifier]); });
    ['h1', 'h2', 'h3'].forEach(function (id) { d.createDownloadFileTask(peer.url(slow), out + id + '.bin', id); });
    when(function () { return finished(d).length === 3; }, 'three slow tasks', function () {
        var firstDone = d.events.findIndex(function (e) { return e[0] === 'ok'; });
        var thirdStarts = d.events.findIndex(function (e) { return e[1] === 'h3'; });
        test.check(firstDone >= 0 && thirdStarts > firstDone,
                   'the third task starts only after a success: ' + JSON.stringify(d.events));
        test.check(!files.isFileExist(out + 'h1.bin.part') && !files.isFileExist(out + 'h1.bin.tmp'),
                   'no partial file after a success');
        test.equal(files.getFileSize(out + 'h3.bin'), 20000, 'the third file is complete');
        done();
    });
});

testCase('hints {2, 10, ".part"}: the partial body', function (done) {
    // The server holds the answer after 5,000 bytes, however late the frames come.
    var path = '/slow.bin?hold=5000';
    var d = recorder({ countOfMaxProcessingTasks: 2, timeoutInSeconds: 10, tempFileNameSuffix: '.part' });
    var received = 0;
    d.setOnTaskProgress(function (task, n, total) { received = total; });
    d.createDownloadFileTask(peer.url(path), out + 'held.bin', 'held');
    when(function () { return received >= 5000; }, 'the first 5,000 bytes', function () {
        test.check(files.isFileExist(out + 'held.bin.part'), 'the partial body is written to "<path>.part"');
        test.check(!files.isFileExist(out + 'held.bin.tmp') && !files.isFileExist(out + 'held.bin'),
                   'and nowhere else');
        test.equal(finished(d), [], 'the held task has not ended');
        done();
    });
});

testCase('hints that do not convert fail the constructor', function (done) {
    var natives = __testNonRefNativeCount();
    [[{ countOfMaxProcessingTasks: 2, timeoutInSeconds: 10 }], [7],
     [{ countOfMaxProcessingTasks: '2', timeoutInSeconds: 10, tempFileNameSuffix: '.x' }], [{}, {}]].forEach(function (args) {
        var made;
        try { made = args.length === 1 ? new jsb.Downloader(args[0]) : new jsb.Downloader(args[0], args[1]); } catch (e) { made = e; }
        test.check(made instanceof TypeError, 'the construction fails for ' + JSON.stringify(args) + ': ' + made);
    });
    test.equal(__testNonRefNativeCount(), natives, 'no native Downloader made');
    var ok = new jsb.Downloader({ countOfMaxProcessingTasks: 0, timeoutInSeconds: 0, tempFileNameSuffix: '' });
    test.equal(__testNonRefNativeCount(), natives + 1, 'zeros and an empty suffix convert');
    ok = null;
    done();
});

testCase('setOnTaskProgress(null) clears the callback', function (done) {
    var d = recorder();
    d.setOnTaskProgress(null);
    d.createDownloadFileTask(peer.url('/a.bin'), out + 'quiet.bin', 'q');
    when(function () { return finished(d).length > 0; }, 'quiet.bin', function () {
        test.equal(d.events, [['ok', 'q']], 'success without progress');
        done();
    });
});

testCase('setOnTaskError twice: only the second runs', function (done) {
    var d = new jsb.Downloader();
    var calls = [];
    var first = function () { calls.push('first'); };
    var second = function (task, code) { calls.push('second ' + code); };
    d.setOnTaskError(first);
    d.setOnTaskError(second);
    test.check(d.__nativeRefs && d.__nativeRefs.indexOf(first) >= 0 && d.__nativeRefs.indexOf(second) >= 0,
               'both stay registered as children of the object');
    d.createDownloadFileTask(peer.url('/missing.bin'), out + 'e.bin');
    when(function () { return calls.length > 0; }, 'the error', function () {
        after(50, function () {
            test.equal(calls, ['second -3'], 'only the second');
            // Not a function: cleared.
            d.setOnTaskError(5);
            d.createDownloadFileTask(peer.url('/missing.bin'), out + 'e2.bin');
            after(300, function () {
                test.equal(calls, ['second -3'], 'a cleared callback is not called');
                done();
            });
        });
    });
});

var kept = null;
testCase('a Downloader held only by its own callbacks', function (done) {
    // The Downloaders of earlier cases go first.
    __testCollectGarbage();
    var natives = __testNonRefNativeCount();
    var weak;
    (function () {
        var d = new jsb.Downloader();
        weak = new WeakRef(d);
        d.setOnFileTaskSuccess(function (task) { kept = [task.identifier, this === d]; });
        d.createDownloadFileTask(peer.url(slow), out + 'kept.bin', 'kept');
    })();
    after(0, function () {
        __testCollectGarbage();
        test.check(weak.deref() !== undefined, 'it survives a collection');
        test.equal(__testNonRefNativeCount(), natives + 1, 'with its native Downloader');
        when(function () { return kept !== null; }, 'kept.bin', function () {
            test.equal(kept, ['kept', true], 'and reports its task with itself as this');
            done();
        });
    });
});

testCase('a Downloader nothing reaches is collected mid-download', function (done) {
    __testCollectGarbage();
    var natives = __testNonRefNativeCount();
    var collected = false;
    var progressed = false;
    var lateCalls = [];
    // The server holds the answer after 500 bytes until the client leaves.
    var path = '/slow.bin?hold=500';
    var weak;
    (function () {
        var d = new jsb.Downloader();
        weak = new WeakRef(d);
        function note(what) { return function () { if (collected) lateCalls.push(what); }; }
        d.setOnFileTaskSuccess(note('success'));
        d.setOnTaskError(note('error'));
        d.setOnTaskProgress(function () { if (collected) lateCalls.push('progress'); else progressed = true; });
        d.createDownloadFileTask(peer.url(path), out + 'dropped.bin', 'dropped');
    })();
    // Collected once part of the body is on disk.
    when(function () { return progressed; }, 'the first bytes', function () {
        __testCollectGarbage();
        collected = true;
        test.equal(weak.deref(), undefined, 'the object is collected');
        test.equal(__testNonRefNativeCount(), natives, 'with its native Downloader');
        when(function () { return leftEarly(path); }, 'the server seeing the transfer cancelled', function () {
            after(300, function () {
                test.equal(lateCalls, [], 'no callback after the collection');
                test.check(!files.isFileExist(out + 'dropped.bin'), 'no target file');
                test.check(files.isFileExist(out + 'dropped.bin.tmp'), 'the partial file stays for a resume');
                done();
            });
        });
    });
});

// ---- Resumes against servers that lie ----
// Each row: the first task's answer is cut after `cut` bytes (its partial
// file stays for a resume), then a task for the same URL and path resumes,
// and the server answers its range as the row's `range` mode says (see
// range_server.py). The second task must end with `expect`: the whole file,
// or an error with that text and no partial file left.
var resumed = 'Downloader: the range of a resumed answer ';
var resumeRows = [
    { name: 'a true range continues the file', query: 'cut=20000', expect: 'whole', status: 206 },
    { name: 'a range that ends early', query: 'cut=20000&range=short',
      expect: resumed + '("bytes 20000-20009/50000") does not complete the partial file of 20000 bytes of 50000' },
    { name: 'a range from another byte', query: 'cut=20000&range=first',
      expect: resumed + '("bytes 20001-49999/50000") does not complete the partial file of 20000 bytes of 50000' },
    { name: 'a last byte and a length that disagree', query: 'cut=20000&range=total',
      expect: resumed + '("bytes 20000-49999/50001") does not complete the partial file of 20000 bytes of 50000' },
    { name: 'a length other than the first answer announced', query: 'cut=20000&range=grown',
      expect: resumed + '("bytes 20000-50099/50100") does not complete the partial file of 20000 bytes of 50000' },
    { name: 'an unknown length', query: 'cut=20000&range=star',
      expect: resumed + '("bytes 20000-49999/*") does not complete the partial file of 20000 bytes of 50000' },
    { name: 'an answer that ends before its range does', query: 'cut=20000&range=early',
      expect: 'Downloader: the resumed file has 49990 bytes, its range 50000' },
    { name: '416 for a partial file that is whole', query: 'cut=50000&chunked=1', expect: 'whole', status: 416 },
    { name: '416 for a partial file that is not whole', query: 'cut=20000&range=416', expect: 'whole',
      status: 416, then: 200 }
];
// The server's answers to requests for path, in order.
function statusesOf(path) {
    return peer.log().map(function (l) { return JSON.parse(l); })
        .filter(function (r) { return r.path === path && r.status; })
        .map(function (r) { return r.status + (r.headers.range ? ' ' + r.headers.range : ''); });
}
resumeRows.forEach(function (row, i) {
    testCase('resume: ' + row.name, function (done) {
        var path = '/a.bin?' + row.query + '&row=' + i;
        var target = out + 'resume-' + i + '.bin';
        var partial = target + '.tmp';
        var cutAt = +/cut=(\d+)/.exec(row.query)[1];
        var first = recorder();
        first.createDownloadFileTask(peer.url(path), target, 'first');
        when(function () { return finished(first).length > 0; }, 'the cut answer', function () {
            var e = finished(first)[0];
            test.equal([e[0], e[2]], ['error', -3], row.name + ': the cut answer fails');
            test.equal(files.getFileSize(partial), cutAt, row.name + ': the partial file holds what came');
            var second = recorder();
            second.createDownloadFileTask(peer.url(path), target, 'second');
            when(function () { return finished(second).length > 0; }, 'the resume', function () {
                var r = finished(second)[0];
                var seen = statusesOf(path);
                var range = ' bytes=' + cutAt + '-';
                if (row.expect === 'whole') {
                    test.equal(r, ['ok', 'second'], row.name + ': success');
                    test.check(sameBytes(files.getDataFromFile(target), bodyA), row.name + ': the whole file');
                    var wanted = ['200', row.status + range].concat(row.then ? [String(row.then)] : []);
                    test.equal(seen, wanted, row.name + ': the answers');
                    var progress = second.events.filter(function (e) { return e[0] === 'progress'; });
                    var last = progress[progress.length - 1];
                    test.equal(last && last.slice(3), [50000, 50000], row.name + ': the last report is whole');
                    noPartialLeft();
                } else {
                    test.equal(r, ['error', 'second', -3, 0, row.expect], row.name + ': refused');
                    test.check(!files.isFileExist(target), row.name + ': no target file');
                    // The server logs an answer once it is sent, which may be
                    // after the client has refused its head.
                    when(function () { return statusesOf(path).length >= 2; }, 'the refused answer logged',
                         function () {
                             test.equal(statusesOf(path).length, 2, row.name + ': no request after the refused answer');
                             noPartialLeft();
                         });
                }
            });
            function noPartialLeft() {
                test.check(!files.isFileExist(partial) && !files.isFileExist(partial + '.meta'),
                           row.name + ': no partial file left');
                done();
            }
        });
    });
});

// ---- The file limit (ENGINE_DOWNLOAD_MAX_FILE_MB=1 for this bundle) ----
var MiB = 1048576;
testCase('file limit: the served files', function (done) {
    test.check(files.writeDataToFile(bytes(MiB, 3), served + 'mib.bin'), 'wrote mib.bin');
    test.check(files.writeDataToFile(bytes(MiB + 1, 4), served + 'over.bin'), 'wrote over.bin');
    done();
});
[
    { name: 'an endless body', path: '/a.bin?endless=1', fails: true },
    { name: 'a length above the limit', path: '/over.bin', fails: true },
    { name: 'a file of the limit', path: '/mib.bin', fails: false }
].forEach(function (row, i) {
    testCase('file limit: ' + row.name, function (done) {
        var d = recorder();
        var target = out + 'limit-' + i + '.bin';
        d.createDownloadFileTask(peer.url(row.path), target, 'limit');
        when(function () { return finished(d).length > 0; }, row.name, function () {
            if (row.fails) {
                test.equal(finished(d), [['error', 'limit', -3, 0, 'Downloader: body larger than 1048576 bytes']],
                           row.name + ': fails');
                test.check(!files.isFileExist(target), row.name + ': no target');
            } else {
                test.equal(finished(d), [['ok', 'limit']], row.name + ': succeeds');
                test.equal(files.getFileSize(target), MiB, row.name + ': whole');
            }
            test.check(!files.isFileExist(target + '.tmp') && !files.isFileExist(target + '.tmp.meta'),
                       row.name + ': no partial file');
            done();
        });
    });
});

// A hot-update asset is taken no larger than its manifest says.
testCase('a hot-update asset larger than its manifest size', function (done) {
    var hu = served + 'hu/';
    files.createDirectory(hu);
    files.writeStringToFile('ten bytes!', hu + 'small.txt');
    test.check(files.writeDataToFile(bytes(5000, 5), hu + 'big.bin'), 'wrote big.bin');
    var base = peer.url('/hu/');
    function manifest(version, assets) {
        return JSON.stringify({ packageUrl: base, remoteManifestUrl: base + 'project.manifest', version: version,
                                assets: assets });
    }
    files.writeStringToFile(manifest('2', { 'small.txt': { size: 10 }, 'big.bin': { size: 1000 } }),
                            hu + 'project.manifest');
    files.writeStringToFile(manifest('1', {}), dir + 'hu-local.manifest');
    var am = new jsb.AssetsManager(dir + 'hu-local.manifest', dir + 'hu-store');
    var failures = [], ended = false;
    am.setEventCallback(function (e) {
        var code = e.getEventCode();
        if (code === 7) failures.push([e.getAssetId(), e.getMessage()]);
        if (code === 8 || code === 9 || code === 1 || code === 2) ended = code;
    });
    am.update();
    when(function () { return ended !== false; }, 'the update', function () {
        test.equal(ended, 9, 'the update fails');
        test.equal(failures, [['big.bin', 'Downloader: body larger than 1000 bytes']], 'the large asset fails');
        // Every file under the writable path outside "served/".
        function walk(folder) {
            return files.listFiles(folder).reduce(function (all, f) {
                if (f.indexOf(served) === 0 || /\/\.\.?\/$/.test(f)) return all;
                return all.concat(f.slice(-1) === '/' ? walk(f) : [f]);
            }, []);
        }
        var left = walk(dir).filter(function (f) { return /big\.bin/.test(f); });
        test.equal(left, [], 'no part of it stays');
        am = null;
        done();
    });
});
