// A restart while a remote image downloads: the old generation's callback
// never runs, and the late body is dropped without a line. The server holds
// the answer to /hold until the new generation asks for /release, so the
// restart comes before the body however late the frames come.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
var ticks = 0;
function requests(path) {
    return peer.log().filter(function (l) { return JSON.parse(l).path === path; }).length;
}
if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    jsb.loadImage(peer.url('/hold'), function () { log('OLD HANDLER'); });
    window.gameTick = function () {
        if (++ticks === 3) __restartVM();
    };
} else {
    var release = new XMLHttpRequest();
    release.open('GET', peer.url('/release'));
    release.onerror = function () { test.check(false, 'the release failed: status ' + release.status); };
    release.send();
    // The download holds the run loop to the wall clock until it ended.
    window.gameTick = function () {
        if (release.readyState !== 4 || __testRealTimeHolds() > 0) return;
        test.equal(requests('/hold'), 1, 'the image was asked for once');
        test.finish();
        close();
    };
}
