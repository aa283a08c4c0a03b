// A restart while a remote image downloads: the old generation's callback
// never runs, and the late body is dropped without a line.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
var ticks = 0;
if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    jsb.loadImage(peer.url('/slow?ms=1500'), function () { log('OLD HANDLER'); });
    window.gameTick = function () {
        if (++ticks === 3) __restartVM();
    };
} else {
    // The download holds the run loop to the wall clock, so these 2.5 s end
    // after the body arrived.
    var start = performance.now();
    window.gameTick = function () {
        if (performance.now() - start < 2500) return;
        test.check(peer.log().length === 1, 'the image was asked for once');
        test.finish();
        close();
    };
}
