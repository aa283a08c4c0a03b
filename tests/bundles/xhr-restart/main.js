// A restart with a request in flight: the old generation's handlers never
// run; the response prints the restart line instead. The server holds the
// answer to /hold until the new generation asks for /release, so the
// restart comes before the answer however late the frames come.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
var ticks = 0;
function requests(path) {
    return peer.log().filter(function (l) { return JSON.parse(l).path === path; }).length;
}
if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    var x = new XMLHttpRequest();
    x.open('GET', peer.url('/hold'));
    ['onload', 'onloadend', 'onerror', 'onabort', 'ontimeout', 'onreadystatechange'].forEach(function (name) {
        x[name] = function () { log('OLD HANDLER ' + name); };
    });
    x.send();
    window.gameTick = function () {
        if (++ticks === 3) __restartVM();
    };
} else {
    var release = new XMLHttpRequest();
    release.open('GET', peer.url('/release'));
    release.onerror = function () { test.check(false, 'the release failed: status ' + release.status); };
    release.send();
    // The old exchange holds the run loop to the wall clock until it ended.
    window.gameTick = function () {
        if (release.readyState !== 4 || __testRealTimeHolds() > 0) return;
        test.equal(requests('/hold'), 1, 'the old request reached the server once');
        test.finish();
        close();
    };
}
