// The editor-format skeletons of tests/data/spine/editor (linked in as
// data/) played through the script API as data/scenarios.json says, against
// the independent models' poses (tests/spine/editor_expected.json, linked in
// as expected.json): per step every bone's world matrix, every slot's colour
// and attachment, and the listener reports, within 1e-4 relative (absolute
// below 1). Scenarios stop at the first call scripts cannot make (skeleton
// flips, an entry's alpha or time scale: the native test covers those).
var A = spine.SpineAnimation;
var files = jsb.FileUtils.getInstance();
var ATLAS = files.getStringFromFile('data/fixtures.atlas');
var SCENARIOS = JSON.parse(files.getStringFromFile('data/scenarios.json'));
var EXPECTED = JSON.parse(files.getStringFromFile('expected.json'));
var page = new middleware.Texture2D();
page.setPixelsWide(64);
page.setPixelsHigh(64);

var failures = 0, compared = 0;
function near(expected, actual) {
    return typeof actual === 'number' && Math.abs(expected - actual) <= 1e-4 * Math.max(1, Math.abs(expected));
}
// One check per pose part, so a wrong pose gives a few lines, not hundreds.
function checkList(expected, actual, what) {
    compared++;
    for (var k = 0; k < expected.length; ++k) {
        if (!near(expected[k], actual[k])) {
            failures++;
            test.check(false, what + '[' + k + ']: expected ' + expected[k] + ', got ' + actual[k]);
            return;
        }
    }
}

function comparePose(node, pose, where) {
    Object.keys(pose.bones).forEach(function (name) {
        var e = pose.bones[name];
        if (e === null) return; // never posed yet
        var b = node.findBone(name);
        checkList(e, [b.m00, b.m01, b.worldX, b.m10, b.m11, b.worldY], where + ' bone ' + name);
    });
    Object.keys(pose.slots).forEach(function (name) {
        var e = pose.slots[name], s = node.findSlot(name);
        checkList(e.color, [s.r, s.g, s.b, s.a], where + ' slot ' + name + ' color');
        var attachment = s.attachment ? s.attachment.name : null;
        if (attachment !== e.attachment) {
            failures++;
            test.equal(attachment, e.attachment, where + ' slot ' + name + ' attachment');
        }
    });
}

function expectedReport(r) {
    return r[0] === 'event' ? ['event', r[1], r[2], r[3], Math.fround(r[4]), r[5], Math.fround(r[6]),
                               Math.fround(r[7])] : [r[0], r[1]];
}

function play(scenario) {
    var steps = EXPECTED.scenarios[scenario.name].steps;
    var node = new A();
    spine._initSkeletonRenderer(node, 'data/' + scenario.skeleton, ATLAS, { 'fixtures.png': page }, 1);
    test.check(node.getSkeleton() !== null, scenario.name + ': ' + scenario.skeleton + ' loads');
    var reports = [];
    function listen(kind) {
        return function (entry) { reports.push([kind, entry.animation.name]); };
    }
    node.setStartListener(listen('start'));
    node.setInterruptListener(listen('interrupt'));
    node.setEndListener(listen('end'));
    node.setCompleteListenerNative(listen('complete'));
    node.setDisposeListener(listen('dispose'));
    node.setEventListener(function (entry, event) {
        if (event.data.audioPath) audioPaths[event.data.name] = event.data.audioPath;
        reports.push(['event', entry.animation.name, event.data.name, event.intValue, event.floatValue,
                      event.stringValue, event.volume, event.balance]);
    });
    var step = 0, played = 0;
    for (var i = 0; i < scenario.calls.length; ++i) {
        var c = scenario.calls[i], op = c[0];
        if (op === 'mix') node.setMix(c[1], c[2], c[3]);
        else if (op === 'set') node.setAnimation(c[1], c[2], c[3]);
        else if (op === 'add') node.addAnimation(c[1], c[2], c[3], c[4]);
        else if (op === 'clear') node.clearTrack(c[1]);
        else if (op === 'clearAll') node.clearTracks();
        else if (op === 'timeScale') node.setTimeScale(c[1]);
        else if (op === 'skin') test.check(node.setSkin(c[1]), scenario.name + ': setSkin ' + c[1]);
        else if (op === 'step') {
            node.update(c[1]);
            var expected = steps[step++];
            var where = scenario.name + ' call ' + i;
            comparePose(node, expected, where);
            var wanted = expected.reports.map(expectedReport);
            if (JSON.stringify(reports) !== JSON.stringify(wanted)) {
                failures++;
                test.equal(reports, wanted, where + ' reports');
            }
            reports = [];
            played++;
        } else break; // flips, entry alpha and time scale: not in the script API
    }
    ['setStartListener', 'setInterruptListener', 'setEndListener', 'setCompleteListenerNative',
     'setDisposeListener', 'setEventListener'].forEach(function (f) { node[f](null); });
    return played;
}

var played = 0, audioPaths = {};
SCENARIOS.forEach(function (scenario) { played += play(scenario); });
test.equal(audioPaths.step, 'sounds/step.ogg', 'an event\'s audio path reaches the listener as data');
test.check(played >= 80, played + ' steps played through the script API');
test.equal(failures, 0, compared + ' pose parts compared with the models');
test.finish();
