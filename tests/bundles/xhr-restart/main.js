// A restart with a request in flight: the old generation's handlers never
// run; the response (from /slow, so it arrives after the restart) prints the
// restart line instead.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
var ticks = 0;
if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    var x = new XMLHttpRequest();
    x.open('GET', peer.url('/slow?ms=1500'));
    ['onload', 'onloadend', 'onerror', 'onabort', 'ontimeout', 'onreadystatechange'].forEach(function (name) {
        x[name] = function () { log('OLD HANDLER ' + name); };
    });
    x.send();
    window.gameTick = function () {
        if (++ticks === 3) __restartVM();
    };
} else {
    // The exchange still holds the run loop to the wall clock, so these
    // 2.5 s end after the response arrived.
    var start = performance.now();
    window.gameTick = function () {
        if (performance.now() - start < 2500) return;
        test.check(peer.log().length === 1, 'the old request reached the server once');
        test.finish();
        close();
    };
}
