// The network thread's start meets a failed socketpair (the fault
// interposer refuses the first one: curl's wake-up pair, EMFILE). Requests
// still come back as they come, not at the thread's next timed poll (once a
// second): of ten in a row, at most two may take that long (a loaded
// machine), where each took it when the thread could not be woken.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');

var took = [];
function request(left) {
    if (left === 0) {
        var slow = took.filter(function (ms) { return ms >= 900; }).length;
        log('request times (ms): ' + took.join(' '));
        test.check(slow <= 2, slow + ' of ' + took.length + ' requests waited for the poll');
        test.equal(took.length, 10, 'every request ended');
        test.finish();
        close();
        return;
    }
    var xhr = new XMLHttpRequest();
    var started = Date.now();
    xhr.open('GET', peer.url('/status/200'));
    xhr.onloadend = function () {
        // The first may fail: its thread could not start.
        if (xhr.status === 200) took.push(Date.now() - started);
        else log('request failed: status ' + xhr.status);
        after(0, function () { request(xhr.status === 200 ? left - 1 : left); });
    };
    xhr.send();
}
request(10);
