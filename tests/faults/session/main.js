// The game session of the fault sweep (tests/faults/README.md). The sweep
// writes "config.js" beside this file (window.session: the mode, the peers'
// addresses and what the writable folder holds) and runs it as:
// - "seed": stores what later runs must keep: local storage, user defaults
//   and secrets, a finished download, the hot update "hot" installed (2.0)
//   and the update of "hot2" (3.0) ended by close() with three of its four
//   files downloaded;
// - "session": two rounds that use every facility once each. In round 1 a
//   call may fail (the interposer fails one): each use must still end once,
//   with its callback or its error. Round 2 must work whole: every stored
//   value reads back, every facility works again. Each use ends once, both
//   rounds; what round 2 stored is read back by the verify run;
// - "verify": a clean run after a session: every value stored before it
//   (and by its round 2, when it passed) reads back unchanged.
// Prints "session: ..." lines the sweep reads, then "N passed, N failed".
require('jsb-adapter/steps.js');
require('config.js');

// A script of the game's own that could not be read: its require gave
// nothing (the runtime printed why). The session cannot run; it says so.
if (typeof window.session !== 'object' || typeof after !== 'function' || typeof test !== 'object') {
    log('session: a script of the game could not be loaded');
    close();
    throw new Error('the session cannot run');
}

var S = window.session;
var fu = jsb.FileUtils.getInstance();
var W = fu.getWritablePath();
var store = sys.localStorage;

var seedValues = { 'seed.a': 'alpha', 'seed.b': 'beta \u00e9\u4e2d' };
var seedDefaults = { 'fault.plain': 'kept plain', 'OV_sid': 'kept secret' };
var DOWNLOAD_TEXT = 'download body ' + new Array(200).join('0123456789') + '\n';
var EVENT = { NO_LOCAL_MANIFEST: 0, NEW_VERSION_FOUND: 3, ALREADY_UP_TO_DATE: 4, UPDATE_PROGRESSION: 5,
              ASSET_UPDATED: 6, UPDATE_FINISHED: 8 };

// ---- Uses: each ends once ----

var began = Date.now();
var uses = [];
var kept = []; // objects whose callbacks are still to come
// Starts one use: start(end) calls end(ok, detail) when it ends. Round 2
// must end well; every round must end, and only once (checked at the end).
function use(round, name, start, seconds, next) {
    var u = { round: round, name: name, ends: 0, ok: false, detail: '' };
    uses.push(u);
    // A mark the interposer can count from (FAULT_ARM): a check of a file
    // that is never there, named after the use.
    fu.isFileExist(W + 'fault-arm-' + name.replace(/[^a-z0-9]+/g, '-'));
    function end(ok, detail) {
        u.ends++;
        if (u.ends > 1) {
            log('session: ' + name + ' round ' + round + ' ended again: ' + detail);
            return;
        }
        u.ok = !!ok;
        u.detail = String(detail === undefined ? '' : detail);
        log('session: ' + name + ' round ' + round + ' ' + (u.ok ? 'ok' : 'failed: ' + u.detail) + ' (' + (Date.now() - began) + ' ms)');
        if (round === 2 || S.mode !== 'session') test.check(u.ok, name + ' works in round ' + round + ': ' + u.detail);
        after(0, next);
    }
    try {
        start(end);
    } catch (e) {
        end(false, 'threw ' + e);
    }
    when(function () { return u.ends > 0; }, name + ' in round ' + round, function () {
        if (u.ends === 0) {
            u.ends = -1; // never ended
            log('session: ' + name + ' round ' + round + ' never ended');
            after(0, next);
        }
    }, seconds || 10);
}

// Runs the uses one after another, then fn.
function sequence(round, list, fn) {
    (function step(i) {
        if (i === list.length) { fn(); return; }
        use(round, list[i][0], list[i][1], list[i][2], function () { step(i + 1); });
    })(0);
}

// ---- The facilities ----

function localStorageUse(round) {
    return function (end) {
        var wrong = [];
        Object.keys(seedValues).forEach(function (k) {
            if (S.seeded && store.getItem(k) !== seedValues[k]) wrong.push(k + '=' + store.getItem(k));
        });
        var key = 'round' + round;
        store.setItem(key, 'value ' + round);
        if (store.getItem(key) !== 'value ' + round) wrong.push(key + ' not stored');
        end(wrong.length === 0, wrong.join(', '));
    };
}

function userDefaultsUse(round) {
    return function (end) {
        var wrong = [];
        Object.keys(seedDefaults).forEach(function (k) {
            if (S.seeded && __testUserDefault(k) !== seedDefaults[k]) wrong.push(k + '=' + __testUserDefault(k));
        });
        ['fault.round' + round, 'OV_pwd'].forEach(function (k) {
            var value = k + ' of round ' + round;
            if (!__testUserDefault(k, value)) wrong.push(k + ' not stored');
            else if (__testUserDefault(k) !== value) wrong.push(k + ' reads ' + __testUserDefault(k));
        });
        end(wrong.length === 0, wrong.join(', '));
    };
}

// A manager of a storage folder: with `installed`, the version must be
// there (a check then finds it up to date); otherwise it is updated to it.
// Either way the files of the version read back.
function hotUpdateUse(storage, shipped, version, files, installed) {
    return function (end) {
        var m = new jsb.AssetsManager(S.bundle + shipped, W + storage);
        kept.push(m);
        var wrong = function () {
            var found = [];
            var local = m.getLocalManifest();
            if (!local || local.getVersion() !== version) found.push('version ' + (local && local.getVersion()));
            Object.keys(files).forEach(function (f) {
                var text = fu.getStringFromFile(W + storage + '/' + f);
                if (text !== files[f]) found.push(f + ' reads ' + JSON.stringify(text.slice(0, 40)));
            });
            return found.join(', ');
        };
        var finish = function (problem) {
            m.setEventCallback(null);
            end(!problem, problem + (m.isResuming() ? ' (resumed)' : ''));
        };
        // 'either': installed when the version is there, updated otherwise.
        if (installed === 'either') installed = !!m.getLocalManifest() && m.getLocalManifest().getVersion() === version;
        if (installed && wrong()) {
            finish('installed: ' + wrong());
            return;
        }
        m.setEventCallback(function (e) {
            var code = e.getEventCode();
            if (code === EVENT.UPDATE_PROGRESSION || code === EVENT.ASSET_UPDATED) return;
            if (code === EVENT.NEW_VERSION_FOUND && !installed) return;
            finish(code === (installed ? EVENT.ALREADY_UP_TO_DATE : EVENT.UPDATE_FINISHED) ? wrong()
                                                                                         : 'event ' + code + ' ' + e.getMessage());
        });
        if (installed) m.checkUpdate();
        else m.update();
    };
}

function xhrUse(end) {
    var xhr = new XMLHttpRequest();
    kept.push(xhr);
    xhr.open('GET', S.http + '/bytes?n=1000');
    xhr.onloadend = function () {
        end(xhr.status === 200 && xhr.responseText.length === 1000, 'status ' + xhr.status + ', ' + xhr.responseText.length + ' bytes');
    };
    xhr.send();
}

function downloadUse(name) {
    return function (end) {
        var d = new jsb.Downloader();
        var path = W + 'dl/' + name;
        d.setOnFileTaskSuccess(function () {
            var text = fu.getStringFromFile(path);
            end(text === DOWNLOAD_TEXT, 'the file reads ' + text.length + ' characters');
        });
        d.setOnTaskError(function (task, code, internal, text) { end(false, 'error ' + code + ' ' + internal + ' ' + text); });
        d.createDownloadFileTask(S.http + '/files/download.txt', path, name);
        kept.push(d);
    };
}

function webSocketUse(url) {
    return function (end) {
        var ws = new WebSocket(url);
        kept.push(ws);
        var echoed = false, error = '';
        ws.onopen = function () { ws.send('hello'); };
        ws.onmessage = function (e) {
            echoed = e.data === 'hello';
            ws.close();
        };
        ws.onerror = function (e) { error = 'error'; };
        ws.onclose = function () { end(echoed, echoed ? '' : 'no echo ' + error); };
    };
}

function socketIOUse(end) {
    var s = SocketIO.connect(S.sio + '/');
    kept.push(s);
    var ended = false;
    s.on('connect', function () { s.emit('echo', 'sio'); });
    s.on('echo', function (d) {
        if (ended) return;
        ended = true;
        s.disconnect();
        end(d === '"sio"', 'echo ' + d);
    });
    s.on('error', function (e) {
        if (ended) return;
        ended = true;
        end(false, 'error ' + e);
    });
    s.on('disconnect', function () {
        if (ended) return;
        ended = true;
        end(false, 'disconnected before the echo');
    });
}

function audioUse(end) {
    var AE = jsb.AudioEngine;
    AE.preload(S.bundle + 'sound.wav', function (ok) {
        if (!ok) { end(false, 'preload answered false'); return; }
        var id = AE.play2d(S.bundle + 'sound.wav');
        if (id < 0) { end(false, 'play2d refused'); return; }
        AE.setFinishCallback(id, function () { end(true); });
    });
}

function canvasUse(end) {
    var ctx = new jsb.CanvasRenderingContext2D(64, 32);
    var red = 0;
    ctx._setCanvasBufferUpdatedCallback(function (data) {
        red = 0;
        for (var i = 0; i < data.length; i += 4) red += data[i];
    });
    ctx.font = '24px DejaVuSans';
    ctx.fillStyle = 'red';
    ctx.fillText('Text', 0, 26);
    end(red > 1000, 'red ' + red);
}

function imageUse(end) {
    jsb.loadImage(S.bundle + 'image.png', function (image) {
        end(image && image.width === 4 && image.height === 2, 'image ' + (image && image.width + 'x' + image.height));
    });
}

// Without a display the web view is the null back end: the load fails once.
function webViewUse(end) {
    var view = new jsb.WebView();
    view.setOnDidFinishLoading(function (s, url) { end(false, 'finished ' + url); });
    view.setOnDidFailLoading(function (s, url) { end(url === S.http + '/final', 'failed ' + url); });
    view.loadURL(S.http + '/final');
    kept.push(view);
}

function round(r) {
    // The stores first (nothing has made the writable folder yet at a
    // first start), then the network (its threads start at the XHR).
    var list = [
        ['local storage', localStorageUse(r)],
        ['user defaults', userDefaultsUse(r)],
        ['xhr', xhrUse],
        ['download', downloadUse('round' + r + '.bin')],
        ['websocket', webSocketUse(S.ws)],
        ['websocket tls', webSocketUse(S.wss)],
        ['socket.io', socketIOUse],
        // Installed before a later start; at a first start, installed by
        // round 1 unless its failure came first (the script's own look at
        // the files can be what failed: 'either' decides by the version).
        ['installed update', hotUpdateUse('hot', 'hot.manifest', '2.0', S.hotFiles, S.seeded || (r === 2 && 'either')), 20],
    ];
    if (S.seeded) list.push(['update in progress', hotUpdateUse('hot2', 'hot2.manifest', '3.0', S.hot2Files, 'either'), 20]);
    return list.concat([
        ['audio', audioUse],
        ['canvas text', canvasUse],
        ['image', imageUse],
        ['web view', webViewUse],
    ]);
}

// ---- Modes ----

function finish() {
    var twice = uses.filter(function (u) { return u.ends > 1; }).map(function (u) { return u.name + ' ' + u.round; });
    var never = uses.filter(function (u) { return u.ends < 1; }).map(function (u) { return u.name + ' ' + u.round; });
    test.equal(twice, [], 'uses that ended more than once');
    test.equal(never, [], 'uses that never ended');
    // What the process holds at the end (the listing's own descriptor and
    // "." and ".." included): a fault must not leave more than a clean run.
    log('session: holds ' + fu.listFiles('/proc/self/fd/').length + ' descriptors, ' +
        fu.listFiles('/proc/self/task/').length + ' threads');
    log('session: done');
    try {
        test.finish();
    } finally {
        close();
    }
}

function seed() {
    Object.keys(seedValues).forEach(function (k) { store.setItem(k, seedValues[k]); });
    Object.keys(seedDefaults).forEach(function (k) { test.check(__testUserDefault(k, seedDefaults[k]), 'stored ' + k); });
    sequence(0, [
        ['seed download', downloadUse('seed.bin')],
        ['seed update', hotUpdateUse('hot', 'hot.manifest', '2.0', S.hotFiles, false), 20],
    ], function () {
        // The update of hot2 stops with its held file still coming.
        var m = new jsb.AssetsManager(S.bundle + 'hot2.manifest', W + 'hot2');
        var updated = 0;
        m.setEventCallback(function (e) { if (e.getEventCode() === EVENT.ASSET_UPDATED) updated++; });
        m.update();
        when(function () { return updated === 3; }, 'three files of hot2', function () {
            kept.push(m);
            finish();
        });
    });
}

function verify() {
    var list = [
        ['stored values', function (end) {
            var wrong = [];
            if (S.seeded) {
                Object.keys(seedValues).forEach(function (k) {
                    if (store.getItem(k) !== seedValues[k]) wrong.push(k + '=' + store.getItem(k));
                });
                Object.keys(seedDefaults).forEach(function (k) {
                    if (__testUserDefault(k) !== seedDefaults[k]) wrong.push(k + '=' + __testUserDefault(k));
                });
                var seedFile = fu.getStringFromFile(W + 'dl/seed.bin');
                if (seedFile !== DOWNLOAD_TEXT) wrong.push('dl/seed.bin reads ' + seedFile.length + ' characters');
            }
            if (S.sessionPassed) {
                if (store.getItem('round2') !== 'value 2') wrong.push('round2=' + store.getItem('round2'));
                if (__testUserDefault('fault.round2') !== 'fault.round2 of round 2') wrong.push('fault.round2');
                if (__testUserDefault('OV_pwd') !== 'OV_pwd of round 2') wrong.push('OV_pwd');
                var roundFile = fu.getStringFromFile(W + 'dl/round2.bin');
                if (roundFile !== DOWNLOAD_TEXT) wrong.push('dl/round2.bin reads ' + roundFile.length + ' characters');
            }
            end(wrong.length === 0, wrong.join(', '));
        }],
    ];
    // What was installed stays; an update in progress goes on from where it was.
    if (S.seeded || S.sessionPassed) list.push(['installed update', hotUpdateUse('hot', 'hot.manifest', '2.0', S.hotFiles, true), 20]);
    if (S.seeded) list.push(['update in progress', hotUpdateUse('hot2', 'hot2.manifest', '3.0', S.hot2Files, 'either'), 20]);
    sequence(0, list, finish);
}

if (S.mode === 'seed') seed();
else if (S.mode === 'verify') verify();
else {
    sequence(1, round(1), function () {
        // The sweep fails calls up to here (FAULT_UNTIL): round 2 must work.
        fu.isFileExist(W + 'fault-round-2');
        sequence(2, round(2), finish);
    });
}
