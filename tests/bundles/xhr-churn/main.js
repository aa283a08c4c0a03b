// A request per save, as games post their state and judge the answer by its
// status alone: 2000 posts answered with 256 KiB (the state echoed back), 4
// in flight, each dropped once it ends. The script objects are small and an
// unread answer makes no script string; what each request holds natively
// (the body it received) must bring the collector, so the resident size
// after the last request is within 20 MiB of the one after the first 10 %.
// Runs with the test hooks.
require('jsb-adapter/peer.js');
require('jsb-adapter/resident.js');

var REQUESTS = 2000, IN_FLIGHT = 4, BODY = 256 * 1024, MOST_GROWTH_MIB = 20;
var sent = 0, done = 0, failed = 0;

function send() {
    var xhr = new XMLHttpRequest();
    xhr.open('POST', peer.url('/bytes?n=' + BODY));
    xhr.setRequestHeader('Content-Type', 'application/json');
    xhr.onloadend = function () {
        if (xhr.status !== 200) failed++;
        ended();
    };
    xhr.send(JSON.stringify({ save: sent, level: sent % 40, coins: sent * 7 }));
    sent++;
}

function ended() {
    done++;
    if (done === REQUESTS / 10) resident.early();
    if (sent < REQUESTS) send();
    if (done < REQUESTS) return;
    test.equal(failed, 0, 'every post was answered with 200');
    resident.checkAndFinish(MOST_GROWTH_MIB);
}

for (var i = 0; i < IN_FLIGHT; i++) send();
