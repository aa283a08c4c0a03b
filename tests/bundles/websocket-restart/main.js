// A restart with a connection open: the old generation's handlers never run
// again (a message the peer sends after the restart finds no script object),
// its native WebSocket and real-time hold are gone when the new generation
// starts (fast frames are no longer held to the wall clock), and the new
// generation's WebSocket works.
require('jsb-adapter/peer.js');
var base = peer.wsBase;
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'first-generation-ran';

if (!files.isFileExist(marker)) {
    files.writeStringToFile('yes', marker);
    var old = new WebSocket(base + '/old');
    old.onmessage = function () { log('old handler ran: onmessage'); };
    old.onclose = function () { log('old handler ran: onclose'); };
    old.onerror = function () { log('old handler ran: onerror'); };
    old.onopen = function () {
        old.send('!later 300 "late"');
        __restartVM();
    };
} else {
    log('second generation');
    test.equal(__testWebSockets(), 0, 'native WebSockets left by the old generation');
    test.equal(__testRealTimeHolds(), 0, 'real-time holds left by the old generation');
    var frame = 0;
    var fresh = new WebSocket(base + '/fresh');
    var echoed = false;
    var finished = false;
    fresh.onopen = function () { fresh.send('fresh'); };
    fresh.onmessage = function (e) { echoed = e.data === 'fresh'; };
    var gameTick = function () {
        frame++;
        // At least 60 frames: past the old connection's late message (held to
        // real time while connections are open); then until the echo and the
        // peer's log are in, up to 1100 frames.
        var late = peer.log().join('\n').indexOf('"hex":"' + '216c61746572') >= 0;
        if (!finished && frame >= 60 && ((echoed && late) || frame === 1100)) {
            finished = true;
            test.check(echoed, 'the new generation echoes');
            test.check(late, 'the old connection asked for its late message');
            test.finish();
            close();
        }
    };
    globalThis.gameTick = gameTick;
}
