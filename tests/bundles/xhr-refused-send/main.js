// send() in a state a browser refuses throws an InvalidStateError, starts
// nothing (no "onloadstart", nothing rooted) and leaves a request the script
// drops to the collector; a flight that did start still ends once with
// "onloadend". 100 requests of each of the three common shapes (never
// opened, open refused its URL, aborted), and fewer of the others (sent
// again in flight, after a time-out, after a completed request), each
// dropped by the script once its refused send threw. Runs with the test hooks.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');

// [name, count, prepare(xhr, ready)]: prepare leaves xhr where the next send
// must be refused and calls ready() then (or sets xhr.then, called at the
// next "onloadend").
var shapes = [
    ['never opened', 100, function (xhr, ready) { ready(); }],
    ['open refused its URL', 100, function (xhr, ready) {
        xhr.open('GET', 'http://127.0.0.1 x/');
        ready();
    }],
    ['aborted', 100, function (xhr, ready) {
        xhr.open('GET', peer.url('/slow?ms=2000&aborted'));
        xhr.send();
        xhr.abort();
        ready();
    }],
    ['in flight', 5, function (xhr, ready) {
        xhr.open('GET', peer.url('/slow?ms=300&inflight'));
        xhr.send();
        ready();
    }],
    ['timed out', 5, function (xhr, ready) {
        xhr.open('GET', peer.url('/slow?ms=2000&timeout'));
        xhr.timeout = 50;
        xhr.then = ready;
        xhr.send();
    }],
    ['completed', 5, function (xhr, ready) {
        xhr.open('GET', peer.url('/status/200'));
        xhr.then = ready;
        xhr.send();
    }],
];

var refs = [];
// name -> {thrown: {error name: count}, startsAfter, starts, ends, ready}
var seen = {};

function start(shape) {
    var record = seen[shape[0]] = { thrown: {}, startsAfter: 0, starts: 0, ends: 0, ready: 0 };
    for (var i = 0; i < shape[1]; i++) {
        (function () {
            var xhr = new XMLHttpRequest();
            var refused = false;
            // Handlers that hold something, as a game's do.
            var load = new Array(1000).fill(i);
            xhr.onloadstart = function () {
                record.starts++;
                if (refused) record.startsAfter++;
                return load.length;
            };
            xhr.onloadend = function () {
                record.ends++;
                var then = xhr.then;
                xhr.then = null;
                if (then) then();
            };
            shape[2](xhr, function () {
                record.ready++;
                refused = true;
                var name = 'nothing thrown';
                try { xhr.send(); } catch (e) { name = String(e && e.name); }
                record.thrown[name] = (record.thrown[name] || 0) + 1;
            });
            refs.push(new WeakRef(xhr));
        })();
    }
}

var total = shapes.reduce(function (sum, s) { return sum + s[1]; }, 0);
testCase('refused sends throw and start nothing', function (done) {
    shapes.forEach(start);
    when(function () {
        return shapes.every(function (s) { return seen[s[0]].ready === s[1]; });
    }, 'every request in its state', function () {
        // The flights that did start end; give the in-flight ones their answer.
        after(600, function () {
            shapes.forEach(function (s) {
                var r = seen[s[0]];
                var thrown = Object.keys(r.thrown).map(function (k) { return k + ' ' + r.thrown[k]; }).join(', ');
                test.equal(thrown, 'InvalidStateError ' + s[1], s[0] + ': what send threw');
                test.equal(r.startsAfter, 0, s[0] + ': "onloadstart" calls of the refused send');
                test.equal(r.ends, r.starts, s[0] + ': flights ended of those started (' + r.starts + ')');
            });
            done();
        });
    });
});

testCase(total + ' requests dropped after a refused send are collected', function (done) {
    var tries = 0, alive = total;
    when(function () {
        collectWithGarbage();
        alive = refs.filter(function (r) { return r.deref() !== undefined; }).length;
        return ++tries > 3 && alive === 0;
    }, 'every dropped request collected', function () {
        test.equal(alive, 0, 'requests still alive of ' + total);
        done();
    }, 10);
});

runCases(function () {
    test.finish();
    close();
});
