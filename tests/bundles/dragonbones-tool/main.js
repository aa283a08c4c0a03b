// The DragonBones fixtures in the tool's export shapes (tests/data/dragonbones/
// tool, linked in as data/): each file of a scenario (5.5 JSON, 4.5 JSON,
// binary .dbbin) loaded through dragonBones.CCFactory, its armature built
// and played as data/scenarios.json says. At every step every form gives the
// same bone matrices within 1e-4 relative (absolute below 1); when
// expected.json is present (the independent model's poses,
// tests/dragonbones/tool_expected.json), every form's matrices and each
// file's setup pose match it too. A file with a key that changes the pose and is not applied
// is refused, with a line naming the key.
var db = dragonBones;
var files = jsb.FileUtils.getInstance();
var SCENARIOS = JSON.parse(files.getStringFromFile('data/scenarios.json'));
var EXPECTED = files.isFileExist('expected.json') ? JSON.parse(files.getStringFromFile('expected.json')) : null;
var page = new middleware.Texture2D();
page.setPixelsWide(64);
page.setPixelsHigh(32);

var factory = db.CCFactory.getInstance();
test.check(factory.parseTextureAtlasData(files.getStringFromFile('data/tool_tex.json'), page, 'tool') !== null,
           'the atlas loads');

function near(expected, actual) {
    return typeof actual === 'number' && Math.abs(expected - actual) <= 1e-4 * Math.max(1, Math.abs(expected));
}

var failures = 0;
// One check per matrix, so a wrong pose gives a few lines, not hundreds.
function checkList(expected, actual, what) {
    for (var k = 0; k < expected.length; ++k) {
        if (!actual || !near(expected[k], actual[k])) {
            failures++;
            test.check(false, what + '[' + k + ']: expected ' + JSON.stringify(expected) + ', got ' +
                       JSON.stringify(actual));
            return;
        }
    }
}

var loaded = {};
// Registers a file once under its own name: JSON text, or the binary file
// read by the factory.
function load(file) {
    if (loaded[file]) return true;
    var data;
    if (/\.dbbin$/.test(file)) {
        data = factory.parseDragonBonesDataOnly('data/' + file);
        if (data) factory.addDragonBonesData(data, file);
    } else {
        data = factory.parseDragonBonesData(files.getStringFromFile('data/' + file), file);
    }
    loaded[file] = !!data;
    return loaded[file];
}

function matrix(object) {
    var m = object.getGlobalTransformMatrix();
    return [m.a, m.b, m.c, m.d, m.tx, m.ty];
}

// The poses of one file through the scenario, one per step: per bone (in
// the 5.5 file's order) its global matrix.
function play(scenario, file, names) {
    test.check(load(file), scenario.name + ': ' + file + ' loads');
    var display = factory.buildArmatureDisplay(scenario.armature, file);
    test.check(display !== null, scenario.name + ': ' + file + ' builds its armature');
    if (!display) return [];
    var armature = display.armature();
    var animation = armature.getAnimation();
    var poses = [];
    scenario.calls.forEach(function (call) {
        if (call[0] === 'play') animation.play(call[1], call[2]);
        else if (call[0] === 'gotoAndStopByFrame') animation.gotoAndStopByFrame(call[1], call[2]);
        else if (call[0] === 'flip') { armature.setFlipX(call[1]); armature.setFlipY(call[2]); }
        else if (call[0] === 'step') {
            armature.advanceTime(call[1]);
            var pose = {bones: {}};
            names.bones.forEach(function (b) { pose.bones[b] = matrix(armature.getBone(b)); });
            names.slots.forEach(function (s) {
                test.check(armature.getSlot(s) !== null, scenario.name + ': ' + file + ' has slot ' + s);
            });
            poses.push(pose);
        }
    });
    display.dispose();
    return poses;
}

SCENARIOS.forEach(function (scenario) {
    var json = JSON.parse(files.getStringFromFile('data/' + scenario.files[0])).armature.filter(function (a) {
        return a.name === scenario.armature;
    })[0];
    var names = {bones: json.bone.map(function (b) { return b.name; }),
                 slots: json.slot.map(function (s) { return s.name; })};
    var first = play(scenario, scenario.files[0], names);
    test.check(first.length > 0, scenario.name + ': steps recorded');
    scenario.files.slice(1).forEach(function (file) {
        var other = play(scenario, file, names);
        test.equal(other.length, first.length, scenario.name + ': ' + file + ' steps');
        first.forEach(function (pose, i) {
            if (!other[i]) return;
            var where = scenario.name + ' ' + file + ' step ' + i;
            names.bones.forEach(function (b) { checkList(pose.bones[b], other[i].bones[b], where + ' bone ' + b); });
        });
    });
    // The model's poses: every form, the binary's float32 numbers within
    // the tolerance.
    var expected = EXPECTED && EXPECTED.scenarios && EXPECTED.scenarios[scenario.name];
    if (EXPECTED) test.check(!!expected, scenario.name + ': the model has its poses');
    if (expected) {
        test.equal(expected.steps.length, first.length, scenario.name + ': the model\'s steps');
        scenario.files.forEach(function (file, f) {
            var poses = f === 0 ? first : play(scenario, file, names);
            checkModel(expected.steps, poses, scenario.name + ' ' + file + ' model');
        });
    }
});

// Each armature's bone matrices against the model's, by name, per step.
function checkModel(steps, poses, where) {
    steps.forEach(function (e, i) {
        if (!poses[i]) return;
        e.bones.forEach(function (b) {
            checkList(b.matrix, poses[i].bones[b.name], where + ' step ' + i + ' bone ' + b.name);
        });
    });
}

// Each file's setup pose (built, advanced by 0, nothing played) against
// the model's.
if (EXPECTED) {
    SCENARIOS.forEach(function (scenario) {
        scenario.files.forEach(function (file) {
            var setup = EXPECTED.setup && EXPECTED.setup[file];
            if (!setup || setup.checked) return;
            setup.checked = true;
            var names = {bones: setup.bones.map(function (b) { return b.name; }), slots: []};
            var poses = play({name: 'setup', armature: scenario.armature, calls: [['step', 0]]}, file, names);
            checkModel([setup], poses, 'setup ' + file);
        });
    });
    Object.keys(EXPECTED.setup || {}).forEach(function (file) {
        test.check(EXPECTED.setup[file].checked, 'setup of ' + file + ' compared');
    });
}
test.check(failures === 0, 'every form agrees' + (EXPECTED ? ' with the model' : '') + ' (' + failures + ' differences)');

// Keys that change the pose and are not applied refuse the file; the log
// line names the key (matched by the test).
var ik = files.getStringFromFile('data/ik_55_ske.json');
test.check(factory.parseDragonBonesData(ik.replace('"chain": 1', '"chain": 2'), 'refused-chain') === null,
           'an IK chain of three bones is refused');
var inherit = files.getStringFromFile('data/inherit_55_ske.json');
test.check(factory.parseDragonBonesData(inherit.replace('"rotate": 170,', '"rotate": 170, "clockwise": 1,'),
                                        'refused-turns') === null, 'extra turns of a rotate frame are refused');
test.check(factory.parseDragonBonesData(inherit.replace('"isGlobal": 0', '"isGlobal": 1'), 'refused-global') === null,
           'global transforms are refused');
test.finish();
