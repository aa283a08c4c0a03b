// The video player in a window: a red game frame, the green test movie
// stretched over the pixel rectangle (100, 200, 400, 400), played again at
// each end; a click on it is logged and ends the run. The movie is made at
// test time (tests/bundles/make_video_bundle.py copies this folder).
var p = new jsb.VideoPlayer();
var plays = 0;
p.addEventListener('play', function () {
    if (++plays === 1) log('video: playing');
});
p.addEventListener('ended', function () { p.play(); });
p.addEventListener('click', function () {
    log('video: click');
    close();
});
p.setFrame(100, 200, 400, 400);
p.setURL('green.webm');
p.play();

function gameTick() {
    __gl.clearColor(1, 0, 0, 1);
    __gl.clear(0x4000);
}
