// An XMLHttpRequest in flight lives while the script does not keep it, as
// in a browser, and no longer than that: 100 requests held by nothing, 20
// sent a frame, each hear "onload" and "onloadend" while every frame makes
// garbage and runs a whole collection; a request sent again while in flight
// (the second send refused), one aborted, and one timed out are each
// collected once it ended. Runs with the test hooks.
require('jsb-adapter/peer.js');
require('jsb-adapter/steps.js');
var REQUESTS = 100, PER_FRAME = 20;
var loads = 0, loadends = 0, errors = 0;

function sendUnheld(index) {
    var xhr = new XMLHttpRequest();
    xhr.open('GET', peer.url('/slow?ms=' + (50 + index % 5 * 50) + '&n=' + index));
    xhr.onload = function () { if (this.status === 200) loads++; };
    xhr.onloadend = function () { loadends++; };
    xhr.onerror = function () { errors++; log('request ' + index + ': error'); };
    xhr.send();
}

var made = 0, collecting = true;
everyFrame(function () {
    for (var i = 0; i < PER_FRAME && made < REQUESTS; i++) sendUnheld(made++);
    collectWithGarbage();
    return collecting;
});

testCase('requests held by nothing hear their answers', function (done) {
    when(function () { return made === REQUESTS && loadends >= REQUESTS; }, 'every answer', function () {
        test.equal(loads, REQUESTS, 'requests that heard "onload" with 200');
        test.equal(loadends, REQUESTS, 'requests that heard "onloadend"');
        test.equal(errors, 0, 'requests that heard "onerror"');
        collecting = false;
        done();
    }, 60);
});

// Each shape: a request made by start(xhr), dropped; ended(xhr) once it is
// over. Then it must be collected (its WeakRef empties).
var shapes = [
    ['sent again while in flight', function (xhr) {
        xhr.open('GET', peer.url('/slow?ms=200&again'));
        xhr.send();
        var thrown = 'nothing';
        try { xhr.send(); } catch (e) { thrown = e.name; }
        test.equal(thrown, 'InvalidStateError', 'a second send in flight throws');
    }],
    ['aborted', function (xhr) {
        xhr.open('GET', peer.url('/slow?ms=2000&aborted'));
        xhr.send();
        after(100, function () { xhr.abort(); });
    }],
    ['timed out', function (xhr) {
        xhr.open('GET', peer.url('/slow?ms=2000&timeout'));
        xhr.timeout = 100;
        xhr.send();
    }],
];
shapes.forEach(function (shape) {
    testCase('a request ' + shape[0] + ' is collected once it ended', function (done) {
        var ended = false, ref = null;
        (function () {
            var xhr = new XMLHttpRequest();
            xhr.onloadend = function () { ended = true; };
            ref = new WeakRef(xhr);
            shape[1](xhr);
        })();
        when(function () { return ended; }, shape[0] + ': its end', function () {
            // The end's own turn is over; collect in later frames.
            var tries = 0;
            when(function () {
                collectWithGarbage();
                return ++tries > 3 && ref.deref() === undefined;
            }, shape[0] + ': collected', done, 10);
        });
    });
});

runCases(function () {
    test.finish();
    close();
});
