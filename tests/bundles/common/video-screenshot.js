// A red game frame with the green test movie in a 400 x 400 pixel frame at
// (100, 200), kept to its 2:1 aspect ratio (window.keepRatio) or stretched.
// The movie's last frame stays in the view after "ended"; the run closes
// once the launch splash is over (4 s of run-loop time), so the screenshot
// shows the view over the game frame. make_video_bundle.py makes the movie.
var p = new jsb.VideoPlayer();
var ended = false;
p.addEventListener('ended', function () { ended = true; log('ended'); });
p.setKeepAspectRatioEnabled(window.keepRatio);
p.setFrame(100, 200, 400, 400);
p.setURL('green.webm');
p.play();

var start = -1;
function gameTick(ms) {
    __gl.clearColor(1, 0, 0, 1);
    __gl.clear(0x4000);
    if (start < 0) start = ms;
    if (ended && ms - start > 4500) close();
}
