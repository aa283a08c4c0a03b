// The `spine` namespace's "Skeleton" as scripts use it: empty and loaded
// nodes (the `mini` skeleton of tests/data/spine, linked in as data/), the
// bound calls with good and bad arguments (failure lines in stderr.golden),
// and a frame of a loaded node drawn through the script renderer.
// Runs with the test hooks (GAME_RUNTIME_TEST_HOOKS=1).
require('lib/batch-decoder.js');
require('lib/batch-encoder.js');
require('middleware-renderer.js');

var JSON_FILE = 'data/mini.json', ATLAS_FILE = 'data/mini.atlas';
var S = spine.Skeleton;

function emptyNodes() {
    test.equal(typeof spine, 'object', 'the spine namespace exists');
    var rows = [['new spine.Skeleton()', new S()], ['spine.Skeleton.create()', S.create()]];
    rows.forEach(function (row) {
        var node = row[1], what = row[0];
        test.check(node instanceof S, what + ' is a Skeleton');
        test.equal(node.getSkeleton(), null, what + ': getSkeleton null');
        test.equal(node.getTimeScale(), 1, what + ': time scale 1');
        test.equal(node.isOpacityModifyRGB(), false, what + ': opacityModifyRGB false');
        test.equal(node.findBone('root'), null, what + ': findBone null');
        test.equal(node.findSlot('body'), null, what + ': findSlot null');
        test.equal(node.getAttachment('body', 'torso'), null, what + ': getAttachment null');
        test.equal(node.setAttachment('body', 'torso'), false, what + ': setAttachment false');
        test.equal(node.setSkin('default'), false, what + ': setSkin false');
        test.equal(node.getMaterialData(), null, what + ': no material array before initialize');
        test.equal(node.getDebugData(), null, what + ': no debug array');
        // Pose calls on an empty node do nothing.
        node.setToSetupPose(); node.setBonesToSetupPose(); node.setSlotsToSetupPose();
        node.updateWorldTransform(); node.update(1 / 60);
    });
    var e = new S();
    e.setTimeScale(2.5);
    test.equal(e.getTimeScale(), 2.5, 'setTimeScale reads back');
    e.setOpacityModifyRGB('yes');
    test.equal(e.isOpacityModifyRGB(), true, 'setOpacityModifyRGB takes a non-empty string as true');
    e.setOpacityModifyRGB(0.5);
    test.equal(e.isOpacityModifyRGB(), false, '0.5 converts to false');
}

function loadedNode() {
    var node = new S(JSON_FILE, ATLAS_FILE);
    var sk = node.getSkeleton();
    test.check(sk !== null && typeof sk === 'object', 'new Skeleton(json, atlas) loads the skeleton');
    test.equal(sk && sk.boneCount, 4, 'four bones');
    test.equal(sk && sk.slotCount, 10, 'ten slots');
    test.check(sk !== node.getSkeleton(), 'getSkeleton gives a new copy at each call');
    test.check(node.findBone('head') !== null, 'findBone finds a bone');
    test.equal(node.findBone('no-such-bone'), null, 'findBone of a missing name: null');
    test.check(node.findSlot('body') !== null, 'findSlot finds a slot');
    test.equal(node.findSlot('no-such-slot'), null, 'findSlot of a missing name: null');
    test.check(node.getAttachment('body', 'torso') !== null, 'getAttachment finds an attachment');
    test.equal(node.getAttachment('body', 'nope'), null, 'getAttachment of a missing name: null');
    test.equal(node.setAttachment('body', null), false, 'setAttachment(slot, null) asks for "null": false');
    test.equal(node.setAttachment('body', 'torso'), true, 'setAttachment of an existing attachment: true');
    test.equal(node.setSkin('no-such-skin'), false, 'setSkin of a missing skin: false');
    var created = S.create(JSON_FILE, ATLAS_FILE, 1);
    test.check(created instanceof S && created.getSkeleton() !== null, 'create(json, atlas, 1) loads');
    var reloaded = new S();
    test.equal(reloaded.initWithJsonFile(JSON_FILE, ATLAS_FILE), undefined, 'initWithJsonFile with scale 1');
    test.check(reloaded.getSkeleton() !== null, 'initWithJsonFile loads into an empty node');
    reloaded.initWithJsonFile('data/missing.json', ATLAS_FILE);
    test.check(reloaded.getSkeleton() !== null, 'a failed load keeps the old skeleton');
    return node;
}

// Undefined when make() throws the TypeError of a failed construction.
function constructionFails(make) {
    try { return 'made ' + make(); } catch (e) { return e instanceof TypeError ? undefined : 'threw ' + e; }
}

function failures(node) {
    // The failure lines, in the order of stderr.golden.
    var rows = [
        // A refused argument list fails the construction (a TypeError, no object).
        ['new Skeleton(json)', function () { return constructionFails(function () { return new S(JSON_FILE); }); }],
        ['new Skeleton(json, atlas, 1, 2)',
         function () { return constructionFails(function () { return new S(JSON_FILE, ATLAS_FILE, 1, 2); }); }],
        ['create(json, atlas, "x")', function () { return S.create(JSON_FILE, ATLAS_FILE, 'x'); }],
        ['initWithJsonFile with 4 arguments', function () { return node.initWithJsonFile(JSON_FILE, ATLAS_FILE, 1, 2); }],
        ['initWithBinaryFile with 1 argument', function () { return node.initWithBinaryFile(JSON_FILE); }],
        ['setAttachment(slot)', function () { return node.setAttachment('body'); }],
        ['setSkin()', function () { return node.setSkin(); }],
        ['findBone()', function () { return node.findBone(); }],
        ['setTimeScale("x")', function () { return node.setTimeScale('x'); }],
        ['setTimeScale(NaN)', function () { return node.setTimeScale(NaN); }],
        ['setColor({r: 1})', function () { return node.setColor({ r: 1 }); }],
        ['update()', function () { return node.update(); }],
        ['paused on the prototype', function () { return S.prototype.paused(true); }],
        ['getMaterialData on a texture', function () { return S.prototype.getMaterialData.call(new middleware.Texture2D()); }],
    ];
    rows.forEach(function (row) {
        var result;
        try { result = row[1](); } catch (e) { result = 'threw ' + e; }
        test.equal(result, undefined, row[0] + ' gives undefined');
    });
    test.equal(node.getTimeScale(), 1, 'failed setTimeScale calls leave the time scale');
    node.setColor({ r: 255, g: 0, b: 0, a: 255 });
    node.paused(0.5);
    test.equal(node.paused('yes'), undefined, 'paused takes any value');
    node.paused(false);
}

emptyNodes();
var node = loadedNode();
failures(node);

// A frame through the manager and the script renderer: the node's material
// array stays the same object across frames.
var gl = __gl;
var renderer = new MiddlewareRenderer(gl);
var manager = middleware.MiddlewareManager.getInstance();
node.initialize();
node.onEnable();
manager.addTimer(node);
var drawn = -1, material = null, sameArray = true;
window.gameTick = function () {
    if (drawn >= 0) return;
    manager.update(1 / 60);
    material = node.getMaterialData();
    test.check(material instanceof Uint32Array, 'a loaded, initialized node has a material array');
    sameArray = material === node.getMaterialData();
    drawn = renderer.draw(material);
    test.check(sameArray, 'getMaterialData gives the same object twice');
    // Pages without textures: every attachment is skipped.
    test.equal(drawn, 0, 'a skeleton whose pages have no textures draws no segment');
    test.equal(gl.getError(), 0, 'no GL error after the frame');
    node.onDisable();
    manager.removeTimer(node);
    test.finish();
};
