// A restart while a SocketIO client receives events: the old generation's
// handlers never run again, and its connection does not outlive it.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
var ticks = 0;
if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    var s = SocketIO.connect('ws://127.0.0.1:' + peer.port + '/');
    var started = false;
    s.on('connect', function () { s.emit('ticks', ''); });
    s.on('tick', function () { started = true; });
    window.gameTick = function () {
        if (!started) return;
        ['tick', 'disconnect', 'error', 'message'].forEach(function (name) {
            s.on(name, function () { log('OLD HANDLER ' + name); });
        });
        __restartVM();
        window.gameTick = function () {};
    };
} else {
    // The old connection ended with the old engine: its transport and its
    // real-time hold are gone before the new generation starts.
    test.equal(__testWebSockets(), 0, 'native WebSockets left by the old generation');
    test.equal(__testRealTimeHolds(), 0, 'real-time holds left by the old generation');
    // 1.5 s of the game's clock for a stray old handler to show, and the
    // peer's line, which comes through a pipe on the wall clock's time.
    var start = performance.now();
    var wallStart = Date.now();
    function asked() { return peer.log().indexOf('event / ticks') >= 0; }
    window.gameTick = function () {
        if (performance.now() - start < 1500) return;
        if (!asked() && Date.now() - wallStart < 30000) return;
        test.check(asked(), 'the old client asked for ticks');
        test.finish();
        close();
    };
}
