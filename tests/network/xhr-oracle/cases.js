// XMLHttpRequest cases run both by game-runtime (main.js) and by headless
// Chromium (page.html, served by the fixture server at the same origin as the
// requests). Each case ends with one outcome text; the host gives `wait(fn,
// ms)` and gets {case: outcome} at the end.
function runXhrCases(base, finish) {
    var outcomes = {};
    var cases = [];

    function recorder() {
        var x = new XMLHttpRequest();
        x.events = [];
        ['loadstart', 'load', 'loadend', 'abort', 'error', 'timeout'].forEach(function (name) {
            x['on' + name] = function () {
                x.events.push(name);
                if (name === 'loadend' && x.then) x.then();
            };
        });
        x.onreadystatechange = function () { x.events.push('rs' + x.readyState); };
        return x;
    }
    function add(name, fn) { cases.push([name, fn]); }
    function next() {
        var c = cases.shift();
        if (!c) { finish(outcomes); return; }
        c[1](function (outcome) {
            outcomes[c[0]] = outcome;
            wait(next, 0);
        });
    }

    add('response', function (done) {
        var x = recorder();
        x.open('GET', base + '/status/200');
        x.send();
        x.then = function () { done([x.events.join(' '), x.status, x.statusText, x.responseText].join('|')); };
    });
    add('status 404', function (done) {
        var x = recorder();
        x.open('GET', base + '/status/404');
        x.send();
        x.then = function () { done([x.events.join(' '), x.status, x.statusText, x.responseText].join('|')); };
    });
    add('failure', function (done) {
        var x = recorder();
        x.open('GET', 'http://127.0.0.1:9/');
        x.send();
        x.then = function () { done([x.events.join(' '), x.status, x.readyState, x.responseText].join('|')); };
    });
    add('time-out', function (done) {
        var x = recorder();
        x.open('GET', base + '/slow?ms=1200');
        x.timeout = 300;
        x.send();
        x.then = function () {
            x.then = null;
            var first = [x.events.join(' '), x.readyState].join('|');
            wait(function () { done(first + '|later: ' + x.events.length); }, 1500);
        };
    });
    add('abort', function (done) {
        var x = recorder();
        x.open('GET', base + '/slow?ms=300');
        x.send();
        x.abort();
        var first = [x.events.join(' '), x.readyState].join('|');
        wait(function () { done(first + '|later: ' + x.events.length); }, 600);
    });
    add('open after DONE', function (done) {
        var x = recorder();
        x.open('GET', base + '/final');
        x.send();
        x.then = function () {
            x.then = null;
            x.open('GET', base + '/final');
            done('readyState ' + x.readyState);
        };
    });
    add('arraybuffer', function (done) {
        var x = recorder();
        x.open('GET', base + '/hex/00ff7f');
        x.responseType = 'arraybuffer';
        var before = x.response;
        x.send();
        x.then = function () {
            var a = x.response, b = x.response;
            done([String(before), Array.prototype.slice.call(new Uint8Array(a)).join(','), a === b].join('|'));
        };
    });
    add('json', function (done) {
        var x = recorder();
        x.open('GET', base + '/hex/7b2261223a317d');
        x.responseType = 'json';
        var before = x.response;
        x.send();
        x.then = function () { done([String(before), JSON.stringify(x.response)].join('|')); };
    });
    add('invalid UTF-8 and NUL', function (done) {
        var x = recorder();
        x.open('GET', base + '/hex/41ff0042');
        x.send();
        x.then = function () { done(JSON.stringify(x.responseText)); };
    });
    add('POST body', function (done) {
        var x = recorder();
        x.open('POST', base + '/echo');
        x.send('payload');
        x.then = function () {
            var text = x.responseText;
            done(text.split('\r\n')[0] + '|' + text.substring(text.indexOf('\r\n\r\n') + 4));
        };
    });
    add('header set twice', function (done) {
        var x = recorder();
        x.open('GET', base + '/echo');
        x.setRequestHeader('X-A', 'one');
        x.setRequestHeader('X-A', 'two');
        x.send();
        x.then = function () {
            var line = x.responseText.split('\r\n').filter(function (l) { return /^x-a:/i.test(l); });
            done(line.join('|'));
        };
    });
    // send in a state a browser refuses: what it throws and the events it
    // brings at once; each shape's object is left in that state first.
    function refusedSend(prepare) {
        return function (done) {
            var x = recorder();
            prepare(x, function () {
                x.events = [];
                var thrown = 'nothing';
                try { x.send(); } catch (e) { thrown = e.name; }
                done(thrown + '|' + x.events.join(' '));
            });
        };
    }
    add('send never opened', refusedSend(function (x, ready) { ready(); }));
    add('send after abort', refusedSend(function (x, ready) {
        x.open('GET', base + '/slow?ms=300');
        x.send();
        x.abort();
        ready();
    }));
    add('send in flight', refusedSend(function (x, ready) {
        x.open('GET', base + '/slow?ms=300');
        x.send();
        ready();
    }));
    add('send after a completed request', refusedSend(function (x, ready) {
        x.open('GET', base + '/final');
        x.then = function () { x.then = null; ready(); };
        x.send();
    }));
    add('unreachable object', function (done) {
        (function () {
            var x = new XMLHttpRequest();
            x.open('GET', base + '/slow?ms=300');
            x.onload = function () { done('load ' + this.status + ' ' + this.responseText); };
            x.send();
        })();
    });
    next();
}
