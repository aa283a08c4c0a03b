// A file task whose last step, the finished partial file renamed over the
// target, a network file system carried out and then answered as
// interrupted (the preloaded file system of the test does so once): the
// task succeeds, its file is in place with every byte, and nothing is left
// beside it. (Once the task failed, -2 "Interrupted system call", with its
// file in place.)
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var dir = files.getWritablePath();
files.createDirectory(dir + 'served/');
files.createDirectory(dir + 'out/');
var body = new Uint8Array(30000);
for (var i = 0; i < body.length; i++) body[i] = (i * 13 + 5) & 0xff;
test.check(files.writeDataToFile(body, dir + 'served/source.bin'), 'wrote the served file');

var outcome = null;
var d = new jsb.Downloader();
d.setOnFileTaskSuccess(function (task) { outcome = 'ok ' + task.identifier; });
d.setOnTaskError(function (task, code, internal, text) { outcome = 'error ' + code + ' ' + internal + ' ' + text; });
d.createDownloadFileTask(peer.url('/source.bin'), dir + 'out/arrived.bin', 'arrived');

function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
}

var frames = 0;
window.gameTick = function () {
    if (outcome === null && ++frames < 3000) return;
    window.gameTick = null;
    test.equal(outcome, 'ok arrived', 'the task');
    test.check(sameBytes(files.getDataFromFile(dir + 'out/arrived.bin'), body), 'the file is in place, whole');
    test.check(!files.isFileExist(dir + 'out/arrived.bin.tmp'), 'no partial file beside it');
    test.check(!files.isFileExist(dir + 'out/arrived.bin.tmp.meta'), 'no resume file beside it');
    test.finish();
    close();
};
