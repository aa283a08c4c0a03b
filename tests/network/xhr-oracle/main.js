// The runtime's side of the XMLHttpRequest differential: the cases of
// cases.js, their outcomes printed as one line.
require('jsb-adapter/peer.js');
require('cases.js');
var waiting = [];
var wait = function (fn, ms) { waiting.push({ at: performance.now() + ms, fn: fn }); };
function gameTick() {
    var now = performance.now();
    var due = waiting.filter(function (w) { return w.at <= now; });
    waiting = waiting.filter(function (w) { return w.at > now; });
    due.forEach(function (w) { w.fn(); });
}
runXhrCases(peer.url(''), function (outcomes) {
    log('OUTCOMES ' + JSON.stringify(outcomes));
    close();
});
