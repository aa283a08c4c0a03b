// A view's queued events call nothing once the engine restarted: each
// generation's first load finishes; its second is queued behind the
// restart, and never reaches the script.
var view = new jsb.WebView();
view.setOnDidFinishLoading(function (sender, url) { log('webview finish ' + url); });
var frames = 0;
function gameTick() {
    frames++;
    if (frames === 1) {
        view.loadURL('http://127.0.0.1:1/first');
    } else if (frames === 3) {
        __restartVM();
        view.loadURL('http://127.0.0.1:1/queued');
    }
}
