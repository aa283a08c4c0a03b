// __restartVM while movies play: no listener of the old generation runs
// again, and the new generation plays its own movie to the end.
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'restarted';
// Written by the second generation as it starts: an old listener that sees
// it runs after the restart.
var second = files.getWritablePath() + 'second-started';
var events = ['play', 'pause', 'stoped', 'ended', 'loadedmetadata', 'click', 'suspend'];

function player(onEvent) {
    var p = new jsb.VideoPlayer();
    events.forEach(function (name) {
        p.addEventListener(name, function () { onEvent(name); });
    });
    p.setURL('green.webm');
    p.play();
    return p;
}

if (!files.isFileExist(marker)) {
    files.writeStringToFile('1', marker);
    var restarting = false;
    var old = [];
    var onEvent = function (name) {
        if (files.isFileExist(second)) log('OLD HANDLER ' + name);
        // Restart in the middle of playback, from a listener.
        if (name === 'play' && !restarting) {
            restarting = true;
            log('first generation restarts');
            __restartVM();
        }
    };
    old.push(player(onEvent), player(onEvent));
} else {
    files.writeStringToFile('1', second);
    log('second generation started');
    var ended = false;
    var own = player(function (name) { if (name === 'ended') ended = true; });
    var start = Date.now();
    globalThis.gameTick = function () {
        if (!ended && Date.now() - start < 20000) return;
        test.check(ended, 'the new generation hears its own movie end');
        test.finish();
        close();
    };
}
