// A web view made while video players prepare files that hold no video:
// GStreamer's threads load plugins to find the files' types while the first
// page view is made. The run must go on, and the page's load fail: at once
// on the null page view; on a display, once WebKit's web process refuses the
// port (WebKit loads nothing from port 1).
var files = ['main.js', 'notes.txt', 'page.html', 'data.json'];
var players = files.map(function (name) {
    var p = new jsb.VideoPlayer();
    p.setFrame(0, 0, 64, 64);
    p.setURL(name);
    return p;
});
var view = new jsb.WebView();
view.setScalesPageToFit(true);
var failed = [], finished = [];
view.setOnDidFailLoading(function (s, url) { failed.push(url); });
view.setOnDidFinishLoading(function (s, url) { finished.push(url); });
view.setFrame(0, 0, 100, 100);
view.loadURL('http://127.0.0.1:1/page');

var frame = 0;
function gameTick() {
    ++frame;
    if (failed.length === 0 && finished.length === 0 && frame < 3000) return;
    test.equal(players.length, files.length, 'every player was made');
    // Port 1 is one WebKit refuses to load from: a failure of that address.
    test.equal(failed, ['http://127.0.0.1:1/page'], 'the page failed its load');
    test.equal(finished, [], 'no load finished');
    test.finish();
}
