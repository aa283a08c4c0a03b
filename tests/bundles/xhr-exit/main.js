// The process ends while requests are in flight: the network thread stops
// and everything the exchanges held is released, with no handler called.
// The server holds every answer to /hold (nobody asks for /release), so the
// requests are in flight however late the run ends.
require('jsb-adapter/peer.js');
for (var i = 0; i < 20; i++) {
    var x = new XMLHttpRequest();
    x.open('GET', peer.url('/hold'));
    x.onloadend = function () { log('HANDLER AFTER EXIT'); };
    x.send();
}
test.check(true, 'twenty requests sent');
test.finish();
close();
