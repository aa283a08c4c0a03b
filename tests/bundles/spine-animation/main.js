// The `spine` namespace's animation side as scripts use it: "SpineAnimation"
// (edge cases and failure lines, in stderr.golden), "TrackEntry" objects,
// `_initSkeletonRenderer` with script textures (refusals and reference
// counts), listener calls over 120 manager frames, and nodes let go while
// they play. The `mini` skeleton of tests/data/spine is linked in as data/.
// Runs with the test hooks (GAME_RUNTIME_TEST_HOOKS=1).
var JSON_FILE = 'data/mini.json', ATLAS_FILE = 'data/mini.atlas';
var A = spine.SpineAnimation;
var ATLAS = jsb.FileUtils.getInstance().getStringFromFile(ATLAS_FILE);
var manager = middleware.MiddlewareManager.getInstance();

function texture(size) {
    var t = new middleware.Texture2D();
    t.setPixelsWide(size);
    t.setPixelsHigh(size);
    return t;
}
var page1 = texture(64), page2 = texture(32), unused = texture(16);
function refs() { return [__testRefCount(page1), __testRefCount(page2), __testRefCount(unused)]; }
var REFS_BEFORE = refs();

function loaded() {
    var node = new A();
    spine._initSkeletonRenderer(node, JSON_FILE, ATLAS, { 'mini.png': page1, 'mini2.png': page2 }, 1);
    return node;
}

function frames(n) { for (var i = 0; i < n; ++i) manager.update(1 / 60); }

// Every failure line of stderr.golden, in order.
function failureRows() {
    var node = loaded();
    var rows = [
        ['create(json, atlas): counts 2 and 0', function () { return A.create(JSON_FILE, ATLAS_FILE); }],
        ['getCurrent(0, 1): counts 2 and 1', function () { return node.getCurrent(0, 1); }],
        ['addAnimation with 5 arguments', function () { return node.addAnimation(0, 'run', true, 0, 1); }],
        ['addAnimation with 2 arguments', function () { return node.addAnimation(0, 'run'); }],
        ['setAnimation("x", ...)', function () { return node.setAnimation('x', 'idle', true); }],
        ['setStartListener()', function () { return node.setStartListener(); }],
        ['setCompleteListenerNative()', function () { return node.setCompleteListenerNative(); }],
        ['setAnimationStateData({})', function () { return node.setAnimationStateData({}); }],
        ['setAnimationStateData()', function () { return node.setAnimationStateData(); }],
        ['new SpineAnimation(json) fails',
         function () { try { return 'made ' + new A(JSON_FILE); } catch (e) { return e instanceof TypeError ? undefined : 'threw ' + e; } }],
        ['createWithJsonFile(json, atlas, "x")', function () { return A.createWithJsonFile(JSON_FILE, ATLAS_FILE, 'x'); }],
        ['setMix with a string duration', function () { return node.setMix('idle', 'run', 'x'); }],
        ['_initSkeletonRenderer with 4 arguments', function () { return spine._initSkeletonRenderer(node, JSON_FILE, ATLAS, {}); }],
        ['_initSkeletonRenderer node null', function () { return spine._initSkeletonRenderer(null, JSON_FILE, ATLAS, {}, 1); }],
        ['_initSkeletonRenderer node undefined', function () { return spine._initSkeletonRenderer(undefined, JSON_FILE, ATLAS, {}, 1); }],
        ['_initSkeletonRenderer node a texture', function () { return spine._initSkeletonRenderer(page1, JSON_FILE, ATLAS, {}, 1); }],
        ['_initSkeletonRenderer node a plain object', function () { return spine._initSkeletonRenderer({}, JSON_FILE, ATLAS, {}, 1); }],
        ['textures holding a number', function () { return spine._initSkeletonRenderer(new A(), JSON_FILE, ATLAS, { 'mini.png': page1, 'mini2.png': 3 }, 1); }],
        ['textures holding a plain object', function () { return spine._initSkeletonRenderer(new A(), JSON_FILE, ATLAS, { 'mini.png': page1, 'mini2.png': {} }, 1); }],
        ['textures holding null', function () { return spine._initSkeletonRenderer(new A(), JSON_FILE, ATLAS, { 'mini.png': null }, 1); }],
        ['scale "x"', function () { return spine._initSkeletonRenderer(new A(), JSON_FILE, ATLAS, { 'mini.png': page1 }, 'x'); }],
        ['scale NaN', function () { return spine._initSkeletonRenderer(new A(), JSON_FILE, ATLAS, { 'mini.png': page1 }, NaN); }],
        ['a second ctor on a tied object', function () { var o = Object.create(A.prototype); o.ctor(); return o.ctor(); }],
        ['a refused ctor(json) calls no _ctor', function () {
            var o = Object.create(A.prototype), called = false;
            o._ctor = function () { called = true; };
            var result = o.ctor(JSON_FILE);
            return called ? 'called _ctor' : result;
        }],
    ];
    rows.forEach(function (row) {
        var result;
        try { result = row[1](); } catch (e) { result = 'threw ' + e; }
        test.equal(result, undefined, row[0] + ' gives undefined');
    });
    __testCollectGarbage();
    test.equal(refs(), REFS_BEFORE.map(function (n, i) { return i < 2 ? n + 1 : n; }),
               'refused calls take no texture reference (only the loaded node holds one per page)');
    node.setStartListener(function () {});
    test.equal(node.setStartListener(null), undefined, 'setStartListener(null) clears without a message');
}

function animationEdges() {
    var empty = new A();
    test.check(empty instanceof spine.Skeleton, 'a SpineAnimation is a Skeleton');
    test.equal(empty.getState(), null, 'new SpineAnimation(): getState null');
    test.equal(empty.getCurrent(), null, 'empty node: getCurrent null');
    test.equal(empty.setAnimation(0, 'idle', true), null, 'empty node: setAnimation null');
    test.equal(empty.addAnimation(0, 'idle', true), null, 'empty node: addAnimation null');
    test.equal(empty.findAnimation('idle'), null, 'empty node: findAnimation null');
    empty.clearTrack(); empty.clearTracks(); empty.setMix('idle', 'run', 0.2); empty.update(1 / 60);
    empty.initWithJsonFile(JSON_FILE, ATLAS_FILE);
    test.check(empty.getState() !== null, 'initWithJsonFile gives the node its state');

    var created = A.createWithJsonFile(JSON_FILE, ATLAS_FILE);
    test.check(created instanceof A && created.getSkeleton() !== null, 'createWithJsonFile(json, atlas) loads');
    test.check(A.create() instanceof A, 'create() gives a SpineAnimation');

    var node = loaded();
    test.equal(node.getCurrent(), null, 'getCurrent() of an empty track is null');
    var onOne = node.setAnimation(true, 'idle', 1);
    test.check(onOne instanceof spine.TrackEntry, 'setAnimation gives a TrackEntry');
    test.equal(onOne.trackIndex, 1, 'setAnimation(true, ...) plays on track 1');
    test.equal(onOne.loop, 1, 'loop is the number 1');
    test.check(node.getCurrent(1) === onOne, 'getCurrent(1) is the object setAnimation gave');
    test.equal(node.getCurrent(99), null, 'getCurrent beyond the track count: null');
    test.equal(node.getCurrent(-1), null, 'getCurrent(-1): null');
    test.equal(node.setAnimation(-1, 'idle', true), null, 'setAnimation on a negative track: null');
    test.equal(node.setAnimation(0, 'nope', true), null, 'setAnimation of a missing name: null');
    test.equal(node.findAnimation('nope'), null, 'findAnimation of a missing name: null');
    var found = node.findAnimation('idle');
    test.equal([found.name, found.duration], ['idle', 1], 'findAnimation copies name and duration');
    // idle keys rotate (0), translate (1), attachment (4), colour (5) and events (7).
    test.check(Array.isArray(found.timelines) && found.timelines.length === found.timelineCount,
               'timelines is an array of every timeline');
    test.equal(found.timelines.map(function (t) { return t.type; }).sort(), [0, 1, 4, 5, 7],
               'each as {type}');
    test.equal(Object.keys(found.timelines[0]), ['type'], 'holding the type alone');

    var first = node.setAnimation(0, 'idle', false);
    test.check(node.getCurrent() === first, 'getCurrent() is getCurrent(0)');
    var queued = node.addAnimation(0, 'run', true);
    test.check(first.next() === queued, 'addAnimation queues after the current entry');
    test.equal(typeof first.mixingFrom, 'function', 'mixingFrom is a function');
    test.equal(first.mixingFrom(), null, 'mixingFrom() of an unmixed entry: null');
    var a1 = first.animation, a2 = first.animation;
    test.check(a1 !== a2, 'animation gives a new object at each read');
    test.equal(JSON.stringify(a1), JSON.stringify(a2), 'with equal contents');
    node.clearTrack();
    test.equal(node.getCurrent(), null, 'clearTrack() clears track 0');
    test.equal(first.trackIndex, undefined, 'a cleared entry answers undefined');

    node.setMix('idle', 'run', 0.25);
    node.setAnimation(0, 'idle', true);
    var mixed = node.setAnimation(0, 'run', true);
    test.equal(mixed.mixDuration, 0.25, 'setMix gives the mix duration');
    test.equal(mixed.mixingFrom().animation.name, 'idle', 'mixingFrom() is the entry mixed from');

    // update of "Skeleton" runs the animation node's own.
    var before = mixed.trackTime;
    spine.Skeleton.prototype.update.call(node, 0.5);
    test.equal(mixed.trackTime - before, 0.5, 'Skeleton update advances the animation state');
    test.equal(node.getState().trackCount, 2, 'getState copies the track count');

    var blank = new spine.TrackEntry();
    var names = ['delay', 'trackIndex', 'loop', 'eventThreshold', 'attachmentThreshold', 'drawOrderThreshold',
                 'animationStart', 'animationEnd', 'animationLast', 'nextAnimationLast', 'trackTime', 'trackLast',
                 'nextTrackLast', 'trackEnd', 'timeScale', 'alpha', 'mixTime', 'mixDuration', 'mixAlpha',
                 'timelinesFirstCount', 'timelinesRotationCount', 'animation'];
    test.equal(names.filter(function (n) { return blank[n] !== undefined; }), [],
               'a constructed TrackEntry answers undefined to every property');
    test.equal([blank.mixingFrom(), blank.next()], [undefined, undefined], 'and to both methods');
    test.equal(spine.TrackEntry.prototype.trackIndex, undefined, 'the prototype answers undefined');
    test.equal(typeof A.prototype.ctor, 'function', 'SpineAnimation has ctor');
}

// A phase of its own frame: every node dropped before is collected first,
// so the count is exact; checked after a collection in the next frame.
function initSkeletonRenderer() {
    __testCollectGarbage();
    var base = refs();
    var node = new A();
    spine._initSkeletonRenderer(node, JSON_FILE, 'not an atlas', { 'mini.png': page1 }, 1);
    test.equal(node.getSkeleton(), null, 'an unreadable atlas text loads nothing');
    test.equal(refs(), base, 'and keeps no texture reference');

    spine._initSkeletonRenderer(node, JSON_FILE, ATLAS, { 'mini.png': page1, 'mini2.png': page2, 'spare.png': unused }, 1);
    test.check(node.getSkeleton() !== null && node.getState() !== null, '_initSkeletonRenderer loads an animation node');
    test.equal(refs(), [base[0] + 1, base[1] + 1, base[2]],
               'one more reference per texture used by a page, none for an unused one');
    test.equal(node.findBone('torso').x, 1.5, 'scale 1');
    spine._initSkeletonRenderer(node, 'data/missing.json', ATLAS, { 'mini.png': page1 }, 1);
    test.equal(node.findBone('torso').x, 1.5, 'unreadable skeleton data keeps the old skeleton');
    test.equal(refs(), [base[0] + 1, base[1] + 1, base[2]], 'and its references only');

    var half = new A();
    spine._initSkeletonRenderer(half, JSON_FILE, ATLAS, { 'mini.png': page1 }, 0.5);
    test.equal(half.findBone('torso').x, 0.75, 'scale 0.5 loads at half size');
    var sub = Object.create(A.prototype);
    A.prototype.ctor.call(sub);
    spine._initSkeletonRenderer(sub, JSON_FILE, ATLAS, { 'mini2.png': page2 }, 1);
    test.check(sub.getState() !== null, 'an object made by ctor is accepted as node');
    test.check(sub.setAnimation(0, 'run', true) instanceof spine.TrackEntry, 'and plays');
    node = half = sub = null;
    var checked = false;
    return function tick() {
        if (!checked) {
            checked = true;
            return false;
        }
        __testCollectGarbage();
        test.equal(refs(), base, 'the collected nodes give their page references back');
        return true;
    };
}

// The "spin" skeleton (tests/data/spine/spin.json): "still" holds the arm at
// 0 degrees; "spin" turns it once a second (0 to 360, looping) with a
// "beat" event at 0.5 s.
function spinNode() {
    var node = new A();
    spine._initSkeletonRenderer(node, 'data/spin.json', ATLAS, { 'mini.png': page1, 'mini2.png': page2 }, 1);
    return node;
}

// One update that passes several loop ends reports each: the events of
// every loop passed and one "complete" per loop end, at most the last 16.
function loopEnds() {
    var node = spinNode();
    var trace = [];
    node.setCompleteListenerNative(function () { trace.push('complete'); });
    node.setEventListener(function (entry, event) { trace.push(event.data.name); });
    node.setAnimation(0, 'spin', true);
    node.update(0);
    test.equal(trace, [], 'nothing at the start');
    node.update(3.5);
    test.equal(trace, ['beat', 'complete', 'beat', 'complete', 'beat', 'complete', 'beat'],
               '0 to 3.5 s: three loop ends, four beats');
    trace = [];
    node.update(100);
    var last16 = [];
    for (var i = 0; i < 16; ++i) last16.push('beat', 'complete');
    last16.push('beat');
    test.equal(trace, last16, '3.5 to 103.5 s: the last 16 of 100 loop ends, with their beats');
    trace = [];
    node.update(0.25);
    test.equal(trace, [], 'then within a loop: nothing');
    node.setCompleteListenerNative(null);
    node.setEventListener(null);
}

// Mixing into a turning animation never turns back: over a 1 s mix from
// "still" into "spin", the arm is at mix x the turn to spin's angle, that
// turn taken the same way throughout (mix = spin's angle / 360 = t):
// 360 t t at t = 0.1 ... 0.9, past 180 degrees with no jump back.
function spinMix() {
    var node = spinNode();
    node.setMix('still', 'spin', 1);
    node.setAnimation(0, 'still', true);
    node.update(0.1);
    node.setAnimation(0, 'spin', true);
    var angles = [], expected = [];
    for (var i = 1; i <= 9; ++i) {
        node.update(0.1);
        angles.push(node.findBone('arm').rotation);
        expected.push(360 * (i / 10) * (i / 10));
    }
    var worst = 0;
    angles.forEach(function (a, i) { worst = Math.max(worst, Math.abs(a - expected[i])); });
    test.check(worst < 1e-3, 'the mixed arm turns one way: got ' + JSON.stringify(angles) +
               ', expected ' + JSON.stringify(expected));
}

// Listener calls over 120 frames, in the order of the runtime's reports.
function listenerOrder(done) {
    var node = loaded();
    var trace = [], entries = {}, sameObject = true, thisIsNode = true;
    function record(kind) {
        return function (entry, event) {
            thisIsNode = thisIsNode && this === node;
            var name = entry.animation.name;
            if (entries[name] && entries[name] !== entry && kind !== 'start') sameObject = false;
            entries[name] = entry;
            trace.push(kind + ' ' + name + (event ? ' ' + event.data.name + ' ' + event.intValue + ' ' + event.stringValue : ''));
            if (kind === 'dispose') disposed.push(entry);
        };
    }
    var disposed = [];
    ['Start', 'Interrupt', 'End', 'Dispose', 'Event'].forEach(function (k) {
        node['set' + k + 'Listener'](record(k.toLowerCase()));
    });
    node.setCompleteListenerNative(record('complete'));
    var idle = node.setAnimation(0, 'idle', false);
    test.check(entries.idle === idle, 'the start listener gets the object setAnimation gave');
    var run = node.addAnimation(0, 'run', false);
    manager.addTimer(node);
    var frame = 0;
    return function tick() {
        manager.update(1 / 60);
        if (++frame < 120) return false;
        manager.removeTimer(node);
        test.equal(trace, ['start idle', 'event idle footstep 3 left', 'event idle footstep 4 right', 'complete idle',
                           'interrupt idle', 'start run', 'end idle', 'dispose idle', 'complete run'],
                   'listener order over 120 frames');
        test.check(entries.run === run, 'listeners get the object addAnimation gave');
        test.check(sameObject && thisIsNode, 'the same entry object throughout, this the node');
        test.equal(disposed.length && disposed[0].trackIndex, undefined, 'trackIndex undefined after dispose');
        // The listeners close over the node: it lives until they are cleared.
        ['Start', 'Interrupt', 'End', 'Dispose', 'Event', 'CompleteListenerNative'].forEach(function (k) {
            node['set' + (k.length > 9 ? k : k + 'Listener')](null);
        });
        return true;
    };
}

// Loads from the node's own listeners are refused; the animation goes on.
function loadsFromListeners() {
    var node = loaded();
    var before = refs(), completes = 0, events = 0;
    function reload() {
        spine._initSkeletonRenderer(node, JSON_FILE, ATLAS, { 'mini.png': page1, 'mini2.png': page2 }, 1);
    }
    node.setCompleteListenerNative(function () { completes++; reload(); });
    node.setEventListener(function () { events++; reload(); });
    node.setAnimation(0, 'idle', true);
    var entry = node.getCurrent();
    manager.addTimer(node);
    frames(130);
    manager.removeTimer(node);
    test.equal([completes, events], [2, 4], 'complete and event listeners ran');
    test.check(node.getCurrent() === entry, 'the refused loads left the animation playing');
    test.equal(refs(), before, 'and took no texture reference');
    node.setCompleteListenerNative(null);
    node.setEventListener(null);
}

// A node let go inside its complete listener stops calling listeners once
// collected; one whose listener closes over it plays on until cleared.
function collection() {
    var holder = { node: loaded() };
    var calls = 0;
    holder.node.setCompleteListenerNative(function () { calls++; holder.node = null; });
    holder.node.setEventListener(function () { calls++; });
    holder.node.setAnimation(0, 'idle', true);
    manager.addTimer(holder.node);

    var keptCompletes = 0;
    var clearKept = (function () {
        var k = loaded();
        k.setCompleteListenerNative(function () { keptCompletes++; k.getCurrent(); });
        k.setAnimation(0, 'idle', true);
        manager.addTimer(k);
        return function () { k.setCompleteListenerNative(null); };
    })();

    // Collected at the start of the tick after the drop: the listener calls
    // of the drop's turn keep the node alive until that turn ends.
    var step = 0, callsAtDrop = -1, collectAt = -1;
    return function tick() {
        ++step;
        if (step === collectAt) {
            __testCollectGarbage();
            callsAtDrop = calls;
        }
        manager.update(1 / 60);
        if (holder.node === null && collectAt < 0) collectAt = step + 1;
        if (step < 150) return false;
        test.equal(calls, callsAtDrop, 'a collected node calls no listener after its drop');
        test.equal(keptCompletes, 2, 'a listener closing over its node keeps it playing across collections');
        clearKept();
        clearKept = null;
        return true;
    };
}

failureRows();
animationEdges();
loadsFromListeners();
loopEnds();
spinMix();
var phases = [initSkeletonRenderer, listenerOrder, collection], current = null, settle = 3;
window.gameTick = function () {
    if (!current && phases.length) current = phases.shift()();
    if (current && current()) current = null;
    if (current || phases.length || settle < 0) return;
    // A few collections in later frames, so nothing on an old stack holds a node.
    __testCollectGarbage();
    if (--settle > 0) return;
    settle = -1;
    test.equal(refs(), REFS_BEFORE, 'every node collected: the textures have their first counts again');
    test.finish();
};
