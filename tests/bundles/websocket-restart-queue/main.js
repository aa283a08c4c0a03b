// A restart while a connection has 40 MiB queued for a peer that does not
// read (tests/peers/ws_server.js, "!pause"): nothing of the old
// generation's queue goes out after the restart. What the kernel took
// before it is all the peer may see (a few MiB on this machine), never the
// rest of the queue, nor the text queued after it.
require('jsb-adapter/peer.js');
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'first-generation-ran';
var kMessages = 40;

if (!files.isFileExist(marker)) {
    files.writeStringToFile('yes', marker);
    var old = new WebSocket(peer.wsBase + '/old');
    old.onopen = function () {
        old.send('!pause 2500');
        var mib = new Uint8Array(1 << 20);
        for (var i = 0; i < kMessages; i++) old.send(mib);
        old.send('tail');
        __restartVM();
    };
} else {
    // Open until the end: it holds the frames to real time.
    var keeper = new WebSocket(peer.wsBase + '/keeper');
    var frame = 0;
    var finished = false;
    globalThis.gameTick = function () {
        frame++;
        if (finished) return;
        var records = peer.records();
        var closed = records.some(function (r) { return r.event === 'close'; });
        if (!closed && frame < 1500) return;
        finished = true;
        var whole = records.filter(function (r) { return r.event === 'message' && r.length === (1 << 20); }).length;
        test.check(closed, 'the old connection ended');
        test.check(whole < kMessages / 2, 'messages of the old queue the peer read: ' + whole + ' of ' + kMessages);
        test.check(!records.some(function (r) { return r.hex === '7461696c'; }), 'the text queued last never went out');
        keeper.close();
        test.finish();
        close();
    };
}
