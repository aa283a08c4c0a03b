// Restarts with requests in flight: the old generation's handlers never run,
// and its exchanges end with it: each generation starts with no real-time
// hold (once, five per restart stayed until each timed out, and a --fast run
// went at real time). The server holds every answer to /hold until the last
// generation asks for /release, so each restart comes before the answers
// however late the frames come; each old request reached the server once.
require('jsb-adapter/peer.js');
var GENERATIONS = 5;
var IN_FLIGHT = 5;
require('jsb-adapter/generation.js');
var holds = __testRealTimeHolds();
test.equal(holds, 0, tag + 'real-time holds at the start (none of an old generation\'s)');

function requests(path) {
    return peer.log().filter(function (l) { return JSON.parse(l).path === path; }).length;
}

if (generation < GENERATIONS) {
    for (var i = 0; i < IN_FLIGHT; i++) {
        var x = new XMLHttpRequest();
        x.open('GET', peer.url('/hold'));
        ['onload', 'onloadend', 'onerror', 'onabort', 'ontimeout', 'onreadystatechange'].forEach(function (name) {
            x[name] = function () { log('OLD HANDLER ' + name); };
        });
        x.send();
    }
    // Once the server has every request of this generation.
    window.gameTick = function () {
        if (requests('/hold') === generation * IN_FLIGHT) __restartVM();
    };
} else {
    var release = new XMLHttpRequest();
    release.open('GET', peer.url('/release'));
    release.onloadend = function () {
        test.equal(release.status, 200, 'the release');
        test.equal(requests('/hold'), (GENERATIONS - 1) * IN_FLIGHT, 'each old request reached the server once');
        test.finish();
        close();
    };
    release.send();
}
