// The slot and animation members scripts reach beside the runtime's own
// update, on the mesh fixture in the tool's shape: the `displayController`
// text, `_updateColor`, `setRawDisplayDatas`, `_setZorder`,
// `updateTransformAndMatrix`, `replaceDisplayData` and the animation's
// `getAnimationConfig`. Failure lines (wrong counts, arguments of types
// without a script class) are matched by the test.
var db = dragonBones;
var files = jsb.FileUtils.getInstance();
var page = new middleware.Texture2D();
page.setPixelsWide(64);
page.setPixelsHigh(32);
var factory = db.CCFactory.getInstance();
factory.parseTextureAtlasData(files.getStringFromFile('data/tool_tex.json'), page, 'tool');
factory.parseDragonBonesData(files.getStringFromFile('data/mesh_55_ske.json'), 'mesh');
var display = factory.buildArmatureDisplay('mesh', 'mesh');
var armature = display.armature();
armature.advanceTime(0);
var pic = armature.getSlot('pic'), body = armature.getSlot('body');

var names = Object.getOwnPropertyNames(db.Slot.prototype);
['displayController', '_updateColor', 'setRawDisplayDatas', '_setZorder', 'updateTransformAndMatrix',
 'replaceDisplayData'].forEach(function (member) {
    test.check(names.indexOf(member) >= 0, 'Slot has ' + member);
});

test.equal(pic.displayController, '', 'displayController starts empty');
pic.displayController = 5;
test.equal(pic.displayController, '5', 'the number 5 is stored as its text');
pic.displayController = null;
test.equal(pic.displayController, 'null', 'null is stored as its text');
pic.displayController = 'walk';
test.equal(armature.getSlot('pic').displayController, 'walk', 'the text stays with the slot');

test.equal(pic._updateColor(), undefined, '_updateColor runs the engine slot\'s colour step');
test.equal(pic.setRawDisplayDatas(null), undefined, 'setRawDisplayDatas takes null');

test.equal(pic._setZorder(0), true, 'pic moves to the back');
test.equal(pic._setZorder(0), false, 'pic is already at the back');
test.equal(pic._setZorder(3), false, 'a place past the end');
test.equal(body._setZorder(2), true, 'body moves to the front');
test.equal(body._setZorder(2), false, 'body is already at the front');

var bone = armature.getBone('a');
bone.getOffset().x = 9;
bone.invalidUpdate();
bone.update(0);
test.equal(body.updateTransformAndMatrix(), undefined, 'updateTransformAndMatrix');

test.equal(pic.replaceDisplayData(null, 1), undefined, 'replaceDisplayData empties a place');
test.equal(armature.getAnimation().getAnimationConfig(), null, 'no animation configurations');

// Failures: undefined, and a line each.
[['replaceDisplayData with one argument', function () { return pic.replaceDisplayData(null); }],
 ['setRawDisplayDatas with an array', function () { return pic.setRawDisplayDatas([]); }],
 ['_setZorder with a string', function () { return pic._setZorder('x'); }],
 ['getAnimationConfig with an argument', function () { return armature.getAnimation().getAnimationConfig(1); }],
].forEach(function (row) {
    test.equal(row[1](), undefined, row[0] + ' fails');
});
armature.advanceTime(0.1);
display.dispose();
test.finish();
