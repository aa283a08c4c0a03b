// Waits and cases for bundles that talk to the outside world
// (`require('jsb-adapter/steps.js')`); it defines the global gameTick.
// - after(ms, fn): fn runs at the first frame ms or more later on the game's clock.
// - when(cond, what, fn[, seconds]): cond is checked every 10 ms until it
//   holds; after `seconds` on the wall clock (30 by default) the check
//   "timed out waiting for <what>" fails, and fn runs all the same.
// - testCase(name, fn): fn(done) runs after the cases queued before it have
//   called their done; runCases(end) starts them at the next frame and
//   calls end() after the last one.
// - everyFrame(fn): fn() runs at the start of every frame until it returns
//   false.
// - collectWithGarbage(): makes some garbage, then a whole collection
//   (needs the test hooks).
(function () {
    var waiting = [];
    var cases = [];
    var perFrame = [];
    window.everyFrame = function (fn) { perFrame.push(fn); };
    window.collectWithGarbage = function () {
        var chain = null;
        for (var j = 0; j < 20000; j++) chain = { next: chain, j: j };
        __testCollectGarbage();
        return chain !== null;
    };
    window.after = function (ms, fn) { waiting.push({ at: performance.now() + ms, fn: fn }); };
    window.when = function (cond, what, fn, seconds) {
        var until = Date.now() + (seconds || 30) * 1000;
        (function poll() {
            if (cond()) { fn(); return; }
            if (Date.now() > until) { test.check(false, 'timed out waiting for ' + what); fn(); return; }
            after(10, poll);
        })();
    };
    window.gameTick = function () {
        perFrame = perFrame.filter(function (fn) { return fn() !== false; });
        var now = performance.now();
        var due = waiting.filter(function (w) { return w.at <= now; });
        waiting = waiting.filter(function (w) { return w.at > now; });
        due.forEach(function (w) { w.fn(); });
    };
    window.testCase = function (name, fn) { cases.push({ name: name, fn: fn }); };
    window.runCases = function (end) {
        function next() {
            var c = cases.shift();
            if (!c) { end(); return; }
            log('case: ' + c.name);
            c.fn(function () { after(0, next); });
        }
        after(0, next);
    };
})();
