// A restart with a file task in flight: no callback of the old generation
// runs (its Downloader goes with its script object, cancelling the
// transfer); the partial file stays, and the new generation's task for the
// same path resumes it with Range and If-Range. The server holds the first
// answer after its first 40,000 bytes until the client leaves, so the
// restart comes whenever the frames come and the partial file has exactly
// those bytes.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var dir = files.getWritablePath();
var marker = dir + 'restarted';
var target = dir + 'out/big.bin';
var held = 40000;
var path = '/big.bin?hold=' + held;
var body = new Uint8Array(400000);
for (var i = 0; i < body.length; i++) body[i] = (i * 7 + (i >> 11)) & 0xff;

function requests() {
    return peer.log().map(function (l) { return JSON.parse(l); }).filter(function (r) { return r.path === path && r.method; });
}

if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    files.createDirectory(dir + 'served/');
    files.writeDataToFile(body, dir + 'served/big.bin');
    var d = new jsb.Downloader();
    var received = 0;
    d.setOnTaskProgress(function (task, n, total) { received = total; });
    d.setOnFileTaskSuccess(function () { log('OLD HANDLER success'); });
    d.setOnTaskError(function (task, code, internal, text) {
        log('OLD HANDLER error ' + code + ' ' + internal + ' ' + text);
    });
    d.createDownloadFileTask(peer.url(path), target, 'old');
    var restarting = false;
    window.gameTick = function () {
        // Part of the body on disk, the rest held back: restart.
        if (!restarting && received >= held) {
            restarting = true;
            d.setOnTaskProgress(function () { log('OLD HANDLER progress'); });
            __restartVM();
        }
    };
} else {
    test.equal(__testRealTimeHolds(), 0, 'real-time holds at the start (none of the old download\'s)');
    var partial = files.getFileSize(target + '.tmp');
    test.equal(partial, held, 'the partial file stays with the bytes that came');
    var d2 = new jsb.Downloader();
    var outcome = null;
    d2.setOnFileTaskSuccess(function (task) { outcome = 'ok ' + task.identifier; });
    d2.setOnTaskError(function (task, code, internal, text) { outcome = 'error ' + code + ' ' + internal + ' ' + text; });
    d2.createDownloadFileTask(peer.url(path), target, 'new');
    var until = Date.now() + 30000;
    window.gameTick = function () {
        if (outcome === null && Date.now() < until) return;
        test.equal(outcome, 'ok new', 'the new task succeeds');
        var data = files.getDataFromFile(target);
        var same = data && data.length === body.length;
        for (var j = 0; same && j < body.length; j++) same = data[j] === body[j];
        test.check(same, 'the file equals the served one');
        var r = requests();
        test.equal(r.length, 2, 'two requests');
        var second = r[1] || { headers: {} };
        test.equal(second.status, 206, 'the second one is answered with a range');
        test.check(/^bytes=\d+-$/.test(second.headers.range || ''), 'Range: ' + second.headers.range);
        test.check((second.headers['if-range'] || '').length > 0, 'with If-Range');
        test.check(!files.isFileExist(target + '.tmp'), 'the partial file is gone');
        test.finish();
        close();
    };
}
