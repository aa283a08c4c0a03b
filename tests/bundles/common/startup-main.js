// main.js of the start-up bundles (startup-*). It loads the harness itself,
// so that it can judge a first script that failed or is missing. Each
// bundle's jsb-adapter/jsb-builtin.js appends to window.startup; the order seen
// is logged for the test to pin.
require('harness.js');

var order = window.startup || [];
test.equal(window.mainRuns, undefined, 'main.js runs once');
window.mainRuns = 1;
test.equal(typeof gameTick, 'undefined', 'no gameTick before main.js defines it');
order.push('main.js');
window.startup = order;

var ticks = 0;
window.gameTick = function () {
    if (++ticks !== 2) return;
    // Nothing of the first script runs after main.js.
    test.equal(window.startup[window.startup.length - 1], 'main.js', 'main.js ran last');
    test.equal(window.mainRuns, 1, 'main.js ran once');
    log('start-up order: ' + window.startup.join(', '));
    test.finish();
};
