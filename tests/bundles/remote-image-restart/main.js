// A restart while a remote image downloads: the old generation's callback
// never runs, and the download ends with it: the next generation starts
// with no real-time hold of it (once it held the run loop to the wall clock
// until the body came). The server holds the answer to /hold until the new
// generation asks for /release, so the restart comes before the body
// however late the frames come.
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
        if (++ticks >= 3 && requests('/hold') === 1) __restartVM();
    };
} else {
    test.equal(__testRealTimeHolds(), 0, 'real-time holds at the start (none of the old download\'s)');
    var release = new XMLHttpRequest();
    release.open('GET', peer.url('/release'));
    release.onloadend = function () {
        test.equal(release.status, 200, 'the release');
        test.equal(requests('/hold'), 1, 'the image was asked for once');
        // This generation's own remote image (a 1 x 1 PNG) arrives.
        var png = '89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c' +
                  '63f8cfc0f01f00050001ff89993d1d0000000049454e44ae426082';
        jsb.loadImage(peer.url('/hex/' + png + '?type=image/png'), function (image) {
            test.check(image !== undefined && image.width === 1, 'this generation\'s own remote image arrives');
            test.finish();
            close();
        });
    };
    release.send();
}
