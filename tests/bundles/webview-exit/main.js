// What a game keeps across close() once a WebKit web view has run (run twice
// under Xvfb by tests/webview/run_webview_exit.py with one writable folder).
// The "write" run shows a page, then writes local storage, a file and a
// finished download, and calls close() from the download's success callback;
// the "check" run finds all three.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var dir = files.getWritablePath();
var phase = files.getStringFromFile(dir + 'phase').trim();
var kBytes = 1 << 20;

if (phase === 'write') {
    var view = new jsb.WebView();
    view.setFrame(0, 0, 200, 150);
    view.setOnDidFinishLoading(function (s, url) {
        log('page finished: ' + url);
        sys.localStorage.setItem('exit-key', 'kept in storage');
        test.check(files.writeStringToFile('kept in a file', dir + 'exit-file.txt'), 'the file is written');
        var d = new jsb.Downloader();
        d.setOnFileTaskSuccess(function () {
            log('download finished');
            test.finish();
            close();
        });
        d.setOnTaskError(function (task, code, codeInternal, message) {
            test.check(false, 'download failed: ' + code + ' ' + codeInternal + ' ' + message);
            test.finish();
            close();
        });
        d.createDownloadFileTask(peer.url('/bytes?n=' + kBytes), dir + 'exit-download.bin', 'exit');
        window.downloader = d;
    });
    view.setOnDidFailLoading(function (s, url) {
        test.check(false, 'the page failed: ' + url);
        test.finish();
        close();
    });
    view.loadURL(peer.url('/final'));
} else {
    test.equal(sys.localStorage.getItem('exit-key'), 'kept in storage', 'local storage');
    test.equal(files.getStringFromFile(dir + 'exit-file.txt'), 'kept in a file', 'the file');
    test.equal(files.getFileSize(dir + 'exit-download.bin'), kBytes, 'the download');
    test.finish();
    close();
}
