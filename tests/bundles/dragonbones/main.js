// The `dragonBones` namespace as scripts use it: the 25 classes and their
// prototype chains, the edge cases of each class, arguments that are null or
// of another class, "hero" parsed with a script texture and drawn through
// the middleware manager and the script renderer, event callbacks, the
// lifecycle of script objects of pooled runtime objects, and the faults the
// factory and display calls must survive. Failure lines are in
// stderr.golden, in the order of this file. Generation 1 writes a marker in
// the writable path and restarts (the engine cleanup prints its count
// lines); generation 2 finds everything registered again.
// Runs with the test hooks (GAME_RUNTIME_TEST_HOOKS=1).
require('lib/batch-decoder.js');
require('lib/batch-encoder.js');
require('middleware-renderer.js');

var db = dragonBones;
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'generation-1.done';
var HERO = files.getStringFromFile('data/hero.json');
var ATLAS = files.getStringFromFile('data/hero_tex.json');

// Each row: [what, function]; the function's result must be undefined (a
// failed call), the failure lines go to the golden.
function failures(rows, expected) {
    rows.forEach(function (row) {
        var result;
        try { result = row[1](); } catch (e) { result = 'threw ' + e; }
        test.equal(result, expected, row[0] + ' fails with ' + expected);
    });
}

// Results of runtime types without a script class: null, and the failure line.
function noClass(rows) { failures(rows, null); }

var ORDER = ['Slot', 'Matrix', 'Transform', 'BaseObject', 'Animation', 'TextureData', 'CCTextureData',
             'BaseFactory', 'CCFactory', 'WorldClock', 'TextureAtlasData', 'CCArmatureDisplay', 'AnimationState',
             'BoneData', 'ArmatureData', 'CCTextureAtlasData', 'TransformObject', 'CCSlot', 'Armature', 'Bone',
             'SkinData', 'EventObject', 'SlotData', 'DragonBonesData', 'AnimationData'];
var PARENTS = {Animation: 'BaseObject', TextureData: 'BaseObject', CCTextureData: 'TextureData',
               CCFactory: 'BaseFactory', TextureAtlasData: 'BaseObject', AnimationState: 'BaseObject',
               BoneData: 'BaseObject', ArmatureData: 'BaseObject', CCTextureAtlasData: 'TextureAtlasData',
               TransformObject: 'BaseObject', CCSlot: 'Slot', Armature: 'BaseObject', Bone: 'TransformObject',
               SkinData: 'BaseObject', EventObject: 'BaseObject', SlotData: 'BaseObject',
               DragonBonesData: 'BaseObject'};

function registration() {
    test.equal(Object.keys(db), ORDER, 'the 25 classes in their registration order');
    ORDER.forEach(function (name) {
        var parent = PARENTS[name];
        var protoParent = Object.getPrototypeOf(db[name].prototype);
        test.check(protoParent === (parent ? db[parent].prototype : Object.prototype),
                   name + ' inherits ' + (parent || 'no bound class'));
    });
    test.equal(typeof db.CCSlot.prototype.getName, 'function', 'CCSlot answers Slot members');
    test.equal(typeof db.CCSlot.prototype.returnToPool, 'undefined', 'Slot has no BaseObject members');
    test.equal(typeof db.Bone.prototype.getGlobal, 'function', 'Bone answers TransformObject members');
    test.equal(typeof db.Bone.prototype.returnToPool, 'function', 'and BaseObject members');
    ['WorldClock', 'AnimationData', 'CCArmatureDisplay'].forEach(function (name) {
        test.equal(typeof db[name].prototype.returnToPool, 'undefined', name + ' has no BaseObject members');
    });
    test.equal(typeof db.CCFactory.prototype.parseTextureAtlasData, 'function',
               'the hand-written BaseFactory member reaches CCFactory');
    test.equal(typeof db.CCArmatureDisplay.prototype.getArmature, 'undefined', 'the display member is "armature"');
}

// A middleware texture standing for the atlas page, with a GL texture of
// flat colour for the renderer.
function pageTexture(gl, index) {
    var t = new middleware.Texture2D();
    t.setPixelsWide(128); t.setPixelsHigh(128); t.setRealTextureIndex(index);
    var pixels = new Uint8Array(128 * 128 * 4);
    for (var i = 0; i < pixels.length; i += 4) { pixels[i] = 200; pixels[i + 1] = 40; pixels[i + 2] = 40; pixels[i + 3] = 255; }
    var TEXTURE_2D = 0x0DE1, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401, NEAREST = 0x2600;
    var glTexture = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, glTexture);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, 128, 128, 0, RGBA, UNSIGNED_BYTE, pixels, 4);
    gl.texParameteri(TEXTURE_2D, 0x2801, NEAREST);
    gl.texParameteri(TEXTURE_2D, 0x2800, NEAREST);
    return {texture: t, gl: glTexture};
}

function baseObjectAndGeometry(armature) {
    var T = db.Transform;
    test.equal(T.normalizeRadian(-Math.fround(Math.PI)), Math.fround(Math.PI), 'normalizeRadian(-pi) is pi');
    test.equal(T.normalizeRadian(0), 0, 'normalizeRadian(0) is 0');
    var bone = armature.getBone('body');
    var global = bone.getGlobal();
    test.check(global instanceof T && global === bone.getGlobal(), 'getGlobal gives the same Transform object');
    var m = bone.getGlobalTransformMatrix();
    test.check(m instanceof db.Matrix, 'getGlobalTransformMatrix gives a Matrix');
    var rotation = global.rotation;
    failures([
        ['clearPool(1, 2)', function () { return db.BaseObject.clearPool(1, 2); }],
        ['setMaxCount(3)', function () { return db.BaseObject.setMaxCount(3); }],
        ['Matrix get a on a plain object', function () {
            return Object.getOwnPropertyDescriptor(db.Matrix.prototype, 'a').get.call({}); }],
        ['rotation = true', function () { global.rotation = true; }],
        ['Matrix a = NaN', function () { m.a = NaN; }],
        ['normalizeRadian(NaN)', function () { return T.normalizeRadian(NaN); }],
    ]);
    test.equal(global.rotation, rotation, 'a refused setter leaves the rotation');
    global.x = 12.5;
    test.equal(bone.getGlobal().x, 12.5, 'edits change the bone\'s global transform in place');
    test.equal(db.BaseObject.clearPool(), undefined, 'clearPool() as clearPool(0)');
}

function textureData(factory, atlas) {
    test.check(atlas instanceof db.CCTextureAtlasData, 'the parsed atlas is a CCTextureAtlasData');
    test.equal(atlas.getTexture('no-such-region'), null, 'getTexture of a missing name: null');
    var torso = atlas.getTexture('torso');
    test.check(torso instanceof db.CCTextureData && torso === atlas.getTexture('torso'),
               'getTexture gives the same CCTextureData object twice');
    test.check(torso.getParent() === atlas, 'a region\'s parent is its atlas object');
    var made = atlas.createTexture();
    test.check(made instanceof db.CCTextureData && made instanceof db.TextureData && made instanceof db.BaseObject,
               'createTexture gives a CCTextureData down to BaseObject');
    made.setParent(undefined);
    test.equal(made.getParent(), null, 'setParent(undefined) clears the parent');
    test.equal(made.getFrame(), null, 'a new region has no frame');
    made.returnToPool();
    var name = atlas.name;
    atlas.name = 0.1;
    test.equal(atlas.name, '0.10000000000000001', 'name = 0.1 stores its 17-digit text');
    atlas.name = name;
    test.check(atlas.getRenderTexture() instanceof middleware.Texture2D, 'the atlas holds the script texture');
    failures([['getTexture()', function () { return atlas.getTexture(); }]]);
    noClass([
        ['getRegion: a Rectangle has no class', function () { return torso.getRegion(); }],
        ['createRectangle: no class (freed)', function () { return db.TextureData.createRectangle(); }],
    ]);
}

function skeletonData(factory, data) {
    var armatureData = data.getArmature('hero');
    test.check(armatureData instanceof db.ArmatureData && armatureData === data.getArmature('hero'),
               'getArmature gives the same object twice');
    test.equal(data.getArmature('nope'), null, 'getArmature of a missing name: null');
    test.check(armatureData.getParent() === data, 'getParent is the skeleton data\'s own object');
    test.equal(data.armatureNames, ['hero', 'prop'], 'armatureNames');
    var names = data.getArmatureNames();
    names.push('x');
    test.equal(data.getArmatureNames().length, 2, 'getArmatureNames gives a new array');
    test.equal(Object.keys(armatureData.animations), ['idle', 'walk'], 'animations map keys');
    test.equal(Object.keys(armatureData.bones), ['arm', 'body', 'root'], 'bones map keys');
    test.check(armatureData.animations.walk instanceof db.AnimationData, 'map values are AnimationData objects');
    test.check(armatureData.animations.walk === armatureData.getAnimation('walk'), 'the same object as getAnimation');
    ['getBone', 'getSlot', 'getSkin', 'getAnimation'].forEach(function (member) {
        test.equal(armatureData[member]('nope'), null, member + ' of a missing name: null');
    });
    test.equal(armatureData.getConstraint('nope'), null, 'getConstraint of a missing name: null');
    var body = armatureData.getBone('body');
    test.check(body.getTransfrom() === body.getTransfrom(), 'getTransfrom twice: the same object');
    test.check(body.getTransfrom() !== armatureData.getBone('arm').getTransfrom(), 'two bones: two transforms');
    test.check(body.getParent() === armatureData.getBone('root'), 'a bone data\'s parent');
    var type = armatureData.getType();
    armatureData.setType(true);
    test.equal(armatureData.getType(), 1, 'setType(true) stores 1');
    armatureData.setType(type);
    var count = data.getArmatureNames().length;
    data.addArmature(armatureData);
    test.equal(data.getArmatureNames().length, count, 'a duplicate addArmature changes nothing');
    test.equal(data.getFrameIndices(), [], 'frame indices: an array of numbers');
    test.equal(armatureData.getUserData(), null, 'no user data: null');
    var slotData = armatureData.getSlot('glow');
    test.equal(slotData.getBlendMode(), 1, 'slot data blend mode');
    test.check(slotData.parent === armatureData.getBone('arm'), 'slot data parent property');
    var walk = armatureData.getAnimation('walk');
    var frames = walk.frameCount;
    var skin = armatureData.getDefaultSkin();
    test.check(skin instanceof db.SkinData, 'the default skin is a SkinData');
    test.equal(skin.getDisplay('torso', 'nope'), null, 'getDisplay of a missing display: null');
    test.equal(walk.getSlotCachedFrameIndices('torso'), null, 'no cached frame indices: null');
    test.check(walk.getParent() === armatureData && walk.getParent() === walk.getParent(),
               'AnimationData getParent: the same object');
    test.equal(typeof walk.returnToPool, 'undefined', 'AnimationData has no returnToPool');
    test.equal(typeof skin.returnToPool, 'function', 'SkinData has returnToPool');
    walk.frameCount = true;
    test.equal(walk.frameCount, 1, 'frameCount = true stores 1');
    walk.frameCount = frames;
    walk.duration = 0.5;
    test.equal(walk.duration, 0.5, 'duration reads back');
    failures([
        ['setType("1")', function () { return armatureData.setType('1'); }],
        ['getMesh with two names', function () { return armatureData.getMesh('a', 'b'); }],
        ['skin getDisplay with one argument', function () { return skin.getDisplay('torso'); }],
        ['frameCount = "x"', function () { walk.frameCount = 'x'; }],
        ['duration = NaN', function () { walk.duration = NaN; }],
    ]);
    test.equal(walk.frameCount, frames, 'refused setters leave the frame count');
    noClass([
        ['getAABB: a Rectangle has no class', function () { return armatureData.getAABB(); }],
        ['getColor: no class', function () { return slotData.getColor(); }],
        ['createColor: no class (freed)', function () { return db.SlotData.createColor(); }],
    ]);
}

function animationAndState(armature, display) {
    var animation = display.getAnimation();
    test.check(animation instanceof db.Animation && animation === armature.getAnimation(),
               'the display and the armature give the same Animation object');
    test.equal(animation.getAnimationNames(), ['idle', 'walk'], 'animation names');
    var state = animation.play('walk');
    test.check(state instanceof db.AnimationState, 'play gives an AnimationState');
    test.check(state === animation.getState('walk') && state === animation.getLastAnimationState(),
               'getState and getLastAnimationState give the same object');
    test.equal(state.getName(), 'walk', 'the state\'s name');
    test.check(state.getAnimationData() === state.getAnimationData(), 'getAnimationData twice: the same object');
    test.equal(animation.play(undefined), null, 'play(undefined) asks for "undefined": null');
    var faded = animation.fadeIn('idle', 0.3);
    test.equal(faded.fadeTotalTime, Math.fround(0.3), 'fadeIn(name, 0.3): fade time 0.3');
    test.equal(faded.playTimes, 0, 'and the animation\'s play times (-1)');
    var stopped = animation.gotoAndStopByFrame('walk', -1);
    test.check(stopped instanceof db.AnimationState, 'gotoAndStopByFrame with -1 (frame 0)');
    state = animation.play('walk');
    state.addBoneMask('body');
    test.check(state.containsBoneMask('body') && state.containsBoneMask('arm'), 'addBoneMask(name) is recursive');
    state.removeBoneMask('body');
    test.check(!state.containsBoneMask('arm'), 'removeBoneMask(name) is recursive');
    state.timeScale = 2;
    state.name = 5;
    test.equal(state.getName(), '5', 'name = 5 stores "5"');
    state.name = 'walk';
    failures([
        ['fadeOut()', function () { return state.fadeOut(); }],
        ['fadeOut("x")', function () { return state.fadeOut('x'); }],
        ['timeScale = NaN', function () { state.timeScale = NaN; }],
        ['init with a number', function () { return state.init(armature, 1, null); }],
        ['fadeIn()', function () { return animation.fadeIn(); }],
        ['gotoAndStopByTime with 3 arguments', function () { return animation.gotoAndStopByTime('walk', 0, 1); }],
        ['Animation timeScale = "x"', function () { animation.timeScale = 'x'; }],
        ['getStaticClock(1)', function () { return db.WorldClock.getStaticClock(1); }],
        ['WorldClock advanceTime("x")', function () { return db.WorldClock.getStaticClock().advanceTime('x'); }],
    ]);
    test.equal(state.timeScale, 2, 'a refused timeScale keeps the old one');
    test.check(db.WorldClock.getStaticClock() === db.WorldClock.getStaticClock(), 'the static clock object');
    var clock = db.CCFactory.getClock();
    test.check(clock.contains(armature), 'an Armature object reaches contains as its animatable part');
    test.check(armature.getClock() === clock, 'the armature\'s clock is the factory\'s');
    state.fadeOut(0.2);
    test.check(state.isFadeOut(), 'fadeOut(t) starts fading out');
    animation.play('walk');
}

function armatureAndParts(armature, display) {
    var slots = armature.getSlots();
    test.equal(slots.length, 10, 'ten slots');
    var again = armature.getSlots();
    test.check(slots.every(function (s, i) { return s === again[i]; }), 'getSlots twice: the same objects');
    test.check(slots[0] instanceof db.CCSlot, 'slots are CCSlot objects');
    test.equal(armature.getBones().length, 3, 'three bones');
    test.check(armature.getBone('root').getParent() === null, 'a root bone has no parent');
    test.check(armature.getBone('arm').getParent() === armature.getBone('body'), 'a child bone\'s parent');
    test.check(armature.getArmatureData() === armature.getArmatureData(), 'getArmatureData twice');
    test.equal(armature.getBone('nope'), null, 'getBone of a missing name: null');
    test.equal(armature.getName(), 'hero', 'getName');
    test.check(armature.getProxy() === display && armature.getDisplay() === display &&
               armature.getEventDispatcher() === display, 'proxy, display and dispatcher are the display object');
    test.check(armature.getAnimatable() === armature, 'getAnimatable is the armature object');
    armature.setFlipX(1);
    test.equal(armature.getFlipX(), true, 'setFlipX(1) stores true');
    armature.setFlipX(false);
    armature.invalidUpdate();
    armature.invalidUpdate('body');
    test.check(display.getRootDisplay() === display, 'a top display is its own root');
    armature.advanceTime(0);  // a slot's child armature is known after the first advance
    var hand = armature.getSlot('hand');
    var child = hand.getChildArmature();
    test.check(child instanceof db.Armature && child.getName() === 'prop', 'the hand shows the prop armature');
    var childDisplay = hand.getDisplay();
    test.check(childDisplay instanceof db.CCArmatureDisplay && childDisplay === child.getDisplay(),
               'Slot.getDisplay gives the child armature\'s display');
    test.equal(armature.getSlot('torso').getDisplay(), null, 'an image slot\'s getDisplay: null');
    test.check(armature.getSlotByDisplay(childDisplay) === hand, 'getSlotByDisplay of the child display');
    test.check(armature.getBoneByDisplay(childDisplay) === armature.getBone('arm'), 'getBoneByDisplay');
    test.equal(armature.getSlotByDisplay(null), null, 'getSlotByDisplay(null): null');
    test.check(childDisplay.getRootDisplay() === display, 'a child display\'s root is the top display');
    test.check(child.getParent() === hand, 'the child armature\'s parent slot');
    var bone = armature.getBone('arm');
    test.check(bone.getOrigin() === armature.getArmatureData().getBone('arm').getTransfrom(),
               'getOrigin is the bone data\'s transform object');
    test.equal(bone.getOffsetMode(), 1, 'offset mode additive');
    bone.setOffsetMode(true);
    test.equal(bone.getOffsetMode(), 1, 'setOffsetMode(true) stores 1');
    test.check(armature.getBone('body').contains(bone), 'body contains arm');
    [['', false], [0, false], [0.5, false], ['0', true], [{}, true]].forEach(function (row) {
        bone.setVisible(row[0]);
        test.equal(bone.getVisible(), row[1], 'setVisible(' + JSON.stringify(row[0]) + ')');
    });
    bone.setVisible(true);
    failures([
        ['invalidUpdate with 3 arguments', function () { return armature.invalidUpdate('a', true, 1); }],
        ['setOffsetMode("1")', function () { return bone.setOffsetMode('1'); }],
        ['Bone.contains(a slot)', function () { return bone.contains(hand); }],
        ['setClock(a display)', function () { return armature.setClock(display); }],
        ['getSlotByDisplay(a slot)', function () { return armature.getSlotByDisplay(hand); }],
        ['Slot.setDisplay(a slot, 1)', function () { return hand.setDisplay(hand, 1); }],
        ['Slot.setDisplay(null, "x")', function () { return hand.setDisplay(null, 'x'); }],
        ['setReplacedTexture(a display)', function () { return armature.setReplacedTexture(display); }],
    ]);
    return hand;
}

function displayMembers(display) {
    var material = display.getMaterialData();
    test.check(material instanceof Uint32Array && material === display.getMaterialData(),
               'getMaterialData gives the same Uint32Array');
    test.equal(display.getDebugData(), null, 'no debug data before a debug render');
    test.equal(display.convertToRootSpace({x: 3, y: 4}), {x: 3, y: 4}, 'a top display keeps the point');
    var fresh = new db.CCArmatureDisplay('ignored');
    test.equal(fresh.armature(), null, 'a new display has no armature');
    test.check(fresh.getMaterialData() instanceof Uint32Array, 'and a material array');
    test.equal(fresh.getAnimation(), null, 'getAnimation without armature: null');
    test.check(fresh.getRootDisplay() === fresh, 'getRootDisplay without armature: itself');
    var a = db.CCArmatureDisplay.create(), b = db.CCArmatureDisplay.create();
    test.check(a !== b && a instanceof db.CCArmatureDisplay, 'create() twice: two objects');
    failures([
        ['setColor({g: "x"})', function () { return display.setColor({r: 1, g: 'x', b: 1, a: 1}); }],
        ['setColor(5)', function () { return display.setColor(5); }],
        ['convertToRootSpace({})', function () { return display.convertToRootSpace({}); }],
    ]);
    display.setColor({r: 255, g: 255, b: 255, a: 255});
}

function nullTable(factory, armature, atlas, data) {
    var armatureData = data.getArmature('hero');
    var atlasesBefore = factory.getTextureAtlasDataByIndex('', 1);
    failures([
        ['addTexture(null)', function () { return atlas.addTexture(null); }],
        ['addArmature(null)', function () { return data.addArmature(null); }],
        ['addAction(null, true)', function () { return armatureData.addAction(null, true); }],
        ['addConstraint(null)', function () { return armatureData.addConstraint(null); }],
        ['addDragonBonesData(null)', function () { return factory.addDragonBonesData(null); }],
        ['addTextureAtlasData(null)', function () { return factory.addTextureAtlasData(null, 'x'); }],
        ['addDragonBonesData(an atlas)', function () { return factory.addDragonBonesData(atlas); }],
    ]);
    test.equal(data.getArmatureNames().length, 2, 'the refused calls changed nothing');
    test.check(factory.getTextureAtlasDataByIndex('', 1) === atlasesBefore, 'the atlas list is unchanged');
    test.equal(factory.parseTextureAtlasData(ATLAS, null, 'untextured') instanceof db.CCTextureAtlasData, true,
               'parseTextureAtlasData(text, null) is accepted');
    factory.removeTextureAtlasData('untextured');
    factory.add(null);
    factory.remove(undefined);
    armature.setClock(null);
    test.equal(armature.getClock(), null, 'setClock(null) takes the armature off its clock');
    factory.add(armature);
    test.check(armature.getClock() === db.CCFactory.getClock(), 'add puts it back');
    test.equal(armature.getAnimation().playConfig(null), null, 'playConfig(null): null');
}

// The hero with its atlas on a script texture; frames through the manager.
function endToEnd(gl) {
    test.equal(db.CCFactory.isInit(), false, 'no factory at start');
    var factory = db.CCFactory.getInstance();
    test.equal(db.CCFactory.isInit(), true, 'isInit after getInstance');
    test.check(factory === db.CCFactory.getInstance(), 'getInstance twice: the same object');
    var data = factory.parseDragonBonesData(HERO);
    test.check(data instanceof db.DragonBonesData && data === factory.getDragonBonesData('hero'),
               'parseDragonBonesData registers under the data\'s name');
    test.equal(factory.getDragonBonesData('nope'), null, 'getDragonBonesData of a missing name: null');
    var page = pageTexture(gl, 1);
    var atlas = factory.parseTextureAtlasData(ATLAS, page.texture);
    test.check(factory.getTextureAtlasDataByIndex('', 1) === atlas, 'registered under "" with the texture index');
    var display = factory.buildArmatureDisplay('hero');
    test.check(display instanceof db.CCArmatureDisplay, 'buildArmatureDisplay gives a display');
    var armature = display.armature();
    test.check(armature instanceof db.Armature && armature.getDisplay() === display, 'its armature');
    test.check(db.CCFactory.getClock().contains(armature), 'the armature is on the factory clock');
    return {factory: factory, data: data, atlas: atlas, display: display, armature: armature, page: page};
}

// The remaining defaults and count lines of the factory, data and
// animation members.
function moreEdges(e) {
    var factory = e.factory, armatureData = e.data.getArmature('hero');
    var body = armatureData.getBone('body'), root = armatureData.getBone('root');
    body.parent = null;
    test.equal(body.getParent(), null, 'a bone data\'s parent set to null');
    body.setParent(root);
    test.check(body.parent === root, 'and back through setParent');
    var idle = armatureData.getAnimation('idle');
    idle.setActionTimeline(null);
    test.equal(idle.getActionTimeline(), null, 'setActionTimeline(null) clears it');
    var animation = e.armature.getAnimation();
    var byFrame = animation.gotoAndPlayByFrame('walk', 2.9);
    test.equal(Math.round(byFrame.getCurrentTime() * 30), 2, 'gotoAndPlayByFrame(2.9) seeks frame 2');
    byFrame = animation.gotoAndPlayByFrame('walk', -1);
    test.equal(byFrame.getCurrentTime(), 0, 'gotoAndPlayByFrame(-1) seeks frame 0');
    var names = animation.getAnimationNames();
    test.check(names !== animation.getAnimationNames(), 'getAnimationNames gives a new array each call');
    animation.play('walk');
    var untextured = factory.parseTextureAtlasData(ATLAS, null, 'untextured');
    test.equal(untextured.getRenderTexture(), null, 'an atlas without texture: getRenderTexture null');
    factory.removeTextureAtlasData('untextured');
    test.equal(factory.handleTextureAtlasData(true), undefined, 'handleTextureAtlasData(true)');
    failures([
        ['getDragonBonesData()', function () { return factory.getDragonBonesData(); }],
        ['buildArmatureDisplay with 5 arguments', function () { return factory.buildArmatureDisplay('a', 'b', 'c', 'd', 'e'); }],
        ['buildArmature with 5 arguments', function () { return factory.buildArmature('a', 'b', 'c', 'd', 'e'); }],
        ['update("x")', function () { return factory.update('x'); }],
        ['parseTextureAtlasData with 5 arguments', function () { return factory.parseTextureAtlasData(ATLAS, null, '', 1, 2); }],
        ['parseTextureAtlasData(text, a display)', function () { return factory.parseTextureAtlasData(ATLAS, e.display); }],
        ['isInit(1)', function () { return db.CCFactory.isInit(1); }],
        ['a BaseFactory made by new', function () { return new db.BaseFactory().clear(); }],
    ]);
}

function events(display) {
    var got = [], listenerCalls = 0;
    display.setDBEventCallback(function (event) { got.push([this === display, event]); });
    display.addDBEventListener('start', function () { listenerCalls++; });
    display.addDBEventListener('complete', function () { listenerCalls++; });
    test.equal(display.hasDBEventListener('start'), true, 'start is listened to');
    display.dispatchDBEvent('start', null);
    display.dispatchDBEvent('loopComplete', null);
    test.equal(got.length, 1, 'only listened types reach the callback');
    test.check(got[0][0] && got[0][1] === null, 'the callback runs with the display as this');
    test.equal(listenerCalls, 0, 'the listener functions are never called');
    display.removeDBEventListener('start', function () {});
    test.equal(display.hasDBEventListener('start'), false, 'removeDBEventListener erases the type');
    display.setDBEventCallback(null);
    display.dispatchDBEvent('complete', null);
    test.equal(got.length, 1, 'a null callback: nothing called');
    var sound = db.CCFactory.getInstance().getSoundEventManager();
    test.check(sound instanceof db.CCArmatureDisplay && sound !== display, 'the sound event manager display');
}

// A display whose script object is collected while its armature plays:
// its callback (not closing over it) is called no more, also through a new
// object of the same display. An object is never collected in the turn that
// made it, so the rest runs after the next frame's collection.
function collectedDisplay(factory) {
    var calls = {n: 0};
    var armature;
    (function () {
        var display = factory.buildArmatureDisplay('hero');
        display.setDBEventCallback(function () { calls.n++; });
        display.addDBEventListener('start', function () {});
        armature = display.armature();
        display.dispatchDBEvent('start', null);
    })();
    test.equal(calls.n, 1, 'the callback runs while the display object lives');
    return function afterCollection() { collectedDisplayLater(factory, armature, calls); };
}

function collectedDisplayLater(factory, armature, calls) {
    factory.update(1 / 60);
    var again = armature.getProxy();
    test.check(again instanceof db.CCArmatureDisplay, 'the display lives on through the armature');
    again.dispatchDBEvent('start', null);
    test.equal(calls.n, 1, 'no call once the display\'s first object was collected');
    armature.getAnimation().play('walk');
    factory.update(1 / 60);
    again.dispose();
}

function lifecycle(factory) {
    // A second hero: its slot, bone transforms and origin kept past its recycle.
    var display = factory.buildArmatureDisplay('hero');
    var armature = display.armature();
    var slot = armature.getSlot('torso');
    var bone = armature.getBone('arm');
    var global = bone.getGlobal();
    var origin = bone.getOrigin();
    var originX = origin.x;
    armature.dispose();
    factory.update(0);  // the instance pools the disposed armature
    failures([
        ['a kept slot after recycle', function () { return slot.getName(); }],
        ['a kept bone after recycle', function () { return bone.getName(); }],
        ['getGlobal object after recycle', function () { return global.x; }],
        ['the armature after recycle', function () { return armature.getName(); }],
    ]);
    test.equal(origin.x, originX, 'the origin (bone data transform) still works');
    test.equal(display.armature(), null, 'the display forgot the pooled armature');
}

function faults(factory, gl) {
    // dbInit with another display's armature; dbClear on the proxy disposes.
    var one = factory.buildArmatureDisplay('hero'), two = factory.buildArmatureDisplay('hero');
    failures([
        ['dbInit(another display\'s armature)', function () { return one.dbInit(two.armature()); }],
        ['dbInit(null)', function () { return one.dbInit(null); }],
    ]);
    var twoArmature = two.armature();
    two.dbClear();
    two = null;
    __testCollectGarbage();
    factory.update(1 / 60);
    middleware.MiddlewareManager.getInstance().update(1 / 60);
    failures([['the armature after dbClear', function () { return twoArmature.getName(); }]]);
    var other = new db.CCArmatureDisplay();
    other.dbClear();  // no armature: nothing

    // returnToPool of owned data and of an armature on the clock: refused.
    var data = factory.getDragonBonesData('hero');
    data.getArmature('hero').returnToPool();
    one.armature().returnToPool();
    test.check(data.getArmature('hero') instanceof db.ArmatureData, 'owned data stays');
    test.check(one.armature() instanceof db.Armature, 'an armature on the clock stays');
    one.dispose();

    // setReplacedTexture(t), the texture's object dropped and collected.
    var three = factory.buildArmatureDisplay('hero');
    (function () {
        var t = new middleware.Texture2D();
        t.setRealTextureIndex(9);
        three.armature().setReplacedTexture(t);
        test.check(three.armature().getReplacedTexture() === t, 'getReplacedTexture gives the texture object');
    })();
    __testCollectGarbage();
    middleware.MiddlewareManager.getInstance().update(1 / 60);
    var replaced = three.armature().getReplacedTexture();
    test.check(replaced instanceof middleware.Texture2D && replaced.getRealTextureIndex() === 9,
               'the armature kept its texture alive');
    three.armature().setReplacedTexture(null);
    test.equal(three.armature().getReplacedTexture(), null, 'setReplacedTexture(null) clears');
    return three;
}

// Hit tests from script on a fresh hero in its setup pose: the guard
// rectangle (16 x 8, turned 30 degrees, centred at (2, 0)), the hitbox
// triangle on the turned body ((-10, -10), (-10, -30), (10, -20)) and the
// reach ellipse on the arm (centred at (0, -50), half axes 10 across and 15
// along). The expected answers are those of the runtime tests' geometry
// model for these queries.
function hitTests(factory) {
    var display = factory.buildArmatureDisplay('hero');
    var armature = display.armature();
    var guard = armature.getSlot('guard'), hitbox = armature.getSlot('hitbox'), reach = armature.getSlot('reach');
    test.equal(armature.containsPoint(2, 0), null, 'no box answers before the first advance');
    factory.update(0);
    var name = function (slot) { return slot === null ? null : slot.getName(); };
    [[2, 0, 'guard'], [0, -20, 'hitbox'], [0, -50, 'reach'], [0, -64, 'reach'], [9, 0, 'guard'],
     [11, 0, null], [100, 100, null]].forEach(function (row) {
        test.equal(name(armature.containsPoint(row[0], row[1])), row[2], 'containsPoint(' + row[0] + ', ' + row[1] + ')');
    });
    test.check(armature.containsPoint(2, 0) === guard, 'the answer is the slot\'s own object');
    test.check(armature.containsPoint(2, 0) instanceof db.CCSlot, 'a CCSlot object');
    test.equal([guard.containsPoint(2, 0), guard.containsPoint(0, 10), hitbox.containsPoint(2, 0)], [true, false, false],
               'Slot.containsPoint');
    // Segments: [xA, yA, xB, yB, top slot, guard, hitbox, reach]
    [[-20, 0, 20, 0, 'guard', 3, 0, 0], [2, 0, 20, 0, 'guard', 2, 0, 0], [20, 0, 2, 0, 'guard', 1, 0, 0],
     [1, 0, 3, 0, 'guard', 4, 0, 0], [-30, -40, 30, -40, 'reach', 0, 0, 3], [0, -80, 0, 0, 'reach', 1, 3, 3],
     [-30, 30, 30, 30, null, 0, 0, 0]].forEach(function (row) {
        var what = 'segment (' + row.slice(0, 4).join(', ') + ')';
        test.equal(name(armature.intersectsSegment(row[0], row[1], row[2], row[3])), row[4], 'Armature ' + what);
        test.equal([guard, hitbox, reach].map(function (slot) {
            return slot.intersectsSegment(row[0], row[1], row[2], row[3]);
        }), row.slice(5), 'Slot ' + what);
    });
    test.equal(guard.intersectsSegment(-20, 0, 20, 0, null, undefined, null), 3, 'seven arguments with no points');
    intersections(armature, guard, hitbox, reach);
    scriptPoints(guard);
    test.equal(armature.getSlot('torso').getBoundingBoxData(), null, 'an image slot has no bounding box: null');
    failures([
        ['Armature intersectsSegment with 3 arguments', function () { return armature.intersectsSegment(0, 0, 1); }],
        ['Armature intersectsSegment with 8 arguments', function () {
            return armature.intersectsSegment(0, 0, 1, 1, null, null, null, null); }],
        ['Armature containsPoint("x", 0)', function () { return armature.containsPoint('x', 0); }],
        ['Slot intersectsSegment with 3 arguments', function () { return guard.intersectsSegment(0, 0, 1); }],
        ['Slot intersectsSegment with 8 arguments', function () {
            return guard.intersectsSegment(0, 0, 1, 1, null, null, null, null); }],
        ['Slot intersectsSegment, a string third', function () { return guard.intersectsSegment(0, 0, 'x', 1); }],
        ['Slot intersectsSegment with an array as point', function () { return guard.intersectsSegment(0, 0, 1, 1, []); }],
        ['Slot intersectsSegment with a slot as point', function () {
            return guard.intersectsSegment(-20, 0, 20, 0, hitbox); }],
        ['Armature intersectsSegment with a number as normal', function () {
            return armature.intersectsSegment(-20, 0, 20, 0, null, null, 5); }],
        ['Slot containsPoint(true, 1)', function () { return guard.containsPoint(true, 1); }],
    ]);
    noClass([['getBoundingBoxData of a box slot: no class', function () { return guard.getBoundingBoxData(); }]]);
    display.dispose();
}

// Where segments meet the boxes' boundaries, worked out here in armature
// space from the shapes the comment above gives (each grown by 1e-4 of its
// own units, below the tolerance): the first and the last meeting along
// A -> B, and the outward normal's angle at each.
function intersections(armature, guard, hitbox, reach) {
    var deg = Math.PI / 180;
    function near(got, want, what) {
        var ok = got.length === want.length && got.every(function (v, i) { return Math.abs(v - want[i]) < 1e-3; });
        test.check(ok, what + ': got ' + JSON.stringify(got) + ', expected ' + JSON.stringify(want));
    }
    // Guard: along y = 0 the line through the centre (2, 0) leaves the
    // rectangle turned 30 degrees through its long sides, 4 / sin 30 = 8
    // from the centre; the sides' normals are the box's y axis
    // (-sin 30, cos 30) and its opposite.
    // Hitbox: x = 0 meets the edge (-10, -30) - (10, -20) at y = -25 and the
    // edge (10, -20) - (-10, -10) at y = -15; outward normals (1, -2), (1, 2).
    // Reach: the ellipse (x / 10)^2 + ((y + 50) / 15)^2 = 1 on y = -40 at
    // x = -+10 sqrt(1 - (10 / 15)^2); its normal is the gradient (x / 100,
    // (y + 50) / 225), which the arm's unequal scale leaves off the radius.
    var rx = 10 * Math.sqrt(1 - 4 / 9);
    // [slot, segment, result, point A, point B, normal angles]
    [[guard, [-20, 0, 20, 0], 3, [-6, 0], [10, 0], [120 * deg, -60 * deg]],
     [guard, [20, 0, -20, 0], 3, [10, 0], [-6, 0], [-60 * deg, 120 * deg]],
     [guard, [20, 0, 2, 0], 1, [10, 0], [10, 0], [-60 * deg, -60 * deg]],
     [guard, [2, 0, -20, 0], 2, [-6, 0], [-6, 0], [120 * deg, 120 * deg]],
     [hitbox, [0, -80, 0, 0], 3, [0, -25], [0, -15], [Math.atan2(-2, 1), Math.atan2(2, 1)]],
     [reach, [-30, -40, 30, -40], 3, [-rx, -40], [rx, -40],
      [Math.atan2(10 / 225, -rx / 100), Math.atan2(10 / 225, rx / 100)]],
     [reach, [0, -80, 0, -50], 1, [0, -65], [0, -65], [-90 * deg, -90 * deg]],
    ].forEach(function (row) {
        var slot = row[0], seg = row[1], what = slot.getName() + ' (' + seg.join(', ') + ')';
        var a = {}, b = {}, normal = {};
        test.equal(slot.intersectsSegment(seg[0], seg[1], seg[2], seg[3], a, b, normal), row[2], what + ' result');
        near([a.x, a.y, b.x, b.y], row[3].concat(row[4]), what + ' points');
        near([normal.x, normal.y], row[5], what + ' normal angles');
    });
    // The armature writes the points of the slot it answers; points left
    // out stay null, given ones alone are written.
    var normal = {};
    test.check(armature.intersectsSegment(0, -80, 0, 0, null, undefined, normal) === reach,
               'the armature answers the topmost box');
    near([normal.x, normal.y], [-90 * deg, 90 * deg], 'armature (0, -80, 0, 0) normal angles of the reach box');
    var first = {};
    test.check(armature.intersectsSegment(-20, 0, 20, 0, first) === guard, 'the armature answers guard');
    near([first.x, first.y], [-6, 0], 'armature (-20, 0, 20, 0) point A alone');
    // No meeting with the boundary: the objects are left as they were.
    var kept = {x: 'kept'}, untouched = {};
    test.equal(guard.intersectsSegment(1, 0, 3, 0, kept, untouched), 4, 'a segment inside guard');
    test.equal([kept.x, 'x' in untouched], ['kept', false], 'inside: no point written');
    test.equal(guard.intersectsSegment(-30, 30, 30, 30, kept), 0, 'a segment missing guard');
    test.equal(kept.x, 'kept', 'missing: no point written');
    test.equal(armature.intersectsSegment(-30, 30, 30, 30, untouched), null, 'the armature misses every box');
    test.equal('x' in untouched, false, 'nothing written when no slot answers');
}

// A hit's points are the script's own objects: the engine writes x and y
// as the script's assignments would ([[Set]]s). A sealed point takes them;
// a point whose class has x and y accessors gets them through its setters,
// and its later writes still reach its storage; a frozen point, or one with
// a getter alone, makes the call throw rather than keep what it had.
function scriptPoints(guard) {
    function Point() { this._x = 0; this._y = 0; this.sets = 0; }
    ['x', 'y'].forEach(function (k) {
        Object.defineProperty(Point.prototype, k, {
            get: function () { return this['_' + k]; },
            set: function (v) { this.sets++; this['_' + k] = v; }
        });
    });
    var sealed = Object.seal({x: 0, y: 0});
    test.equal(guard.intersectsSegment(-20, 0, 20, 0, sealed), 3, 'a sealed point: the hit');
    test.check(Math.abs(sealed.x + 6) < 1e-3 && Math.abs(sealed.y) < 1e-3,
               'a sealed point receives point A: ' + JSON.stringify(sealed));
    var p = new Point();
    test.equal(guard.intersectsSegment(-20, 0, 20, 0, p), 3, 'a class point: the hit');
    test.equal([p.hasOwnProperty('x'), p.hasOwnProperty('y'), p.sets, Math.round(p._x)], [false, false, 2, -6],
               'a class point: its setters took point A, nothing shadows them');
    p.x = 5;
    test.equal(p._x, 5, "a class point: the game's later write reaches its storage");
    [['a frozen point', Object.freeze({x: 0, y: 0})],
     ['a point with a getter alone', Object.defineProperty({}, 'x', {get: function () { return 0; }})]
    ].forEach(function (row) {
        var thrown = null;
        try { guard.intersectsSegment(-20, 0, 20, 0, row[1]); } catch (e) { thrown = e; }
        test.check(thrown instanceof TypeError, row[0] + ': the call throws a TypeError (' + thrown + ')');
    });
}

// Skins, displays and animations replaced on a fresh hero, seen through its
// slots: the guard's box (the default skin's rectangle misses (0, 10), the
// armor skin's round shield holds it), the hitbox's box, the hand's child
// armature and the cape's texture.
function replacements(factory, data) {
    var display = factory.buildArmatureDisplay('hero');
    var armature = display.armature();
    var heroData = data.getArmature('hero'), propData = data.getArmature('prop');
    var base = heroData.getDefaultSkin(), armor = heroData.getSkin('armor');
    var slots = armature.getSlots();
    var guard = armature.getSlot('guard'), hitbox = armature.getSlot('hitbox');
    var hand = armature.getSlot('hand'), cape = armature.getSlot('cape');
    function shown() {
        factory.update(0);
        return [guard.containsPoint(0, 10), hitbox.containsPoint(0, -20), hand.getChildArmature() !== null,
                cape.getTexture() !== null];
    }
    var setup = [false, true, true, true];
    test.equal(shown(), setup, 'setup: rectangle guard, hitbox, child armature, cape texture');
    // [what, call, result, shown afterwards]
    [['changeSkin(armor): unlisted slots keep theirs', function () { return factory.changeSkin(armature, armor); },
      true, [true, true, true, true]],
     ['replaceSkin(default): no override', function () { return factory.replaceSkin(armature, base); },
      true, setup],
     ['replaceSkin(armor, true, null): unlisted slots show nothing', function () {
         return factory.replaceSkin(armature, armor, true, null); }, true, [true, false, false, false]],
     ['changeSkin(default, null)', function () { return factory.changeSkin(armature, base, null); },
      true, setup],
     ['replaceSkin(armor, 0): no override', function () { return factory.replaceSkin(armature, armor, 0); },
      true, [true, true, true, true]],
     ['replaceSkin(default, 1)', function () { return factory.replaceSkin(armature, base, 1); },
      true, setup],
    ].forEach(function (row) {
        test.equal(row[1](), row[2], row[0] + ' answers ' + row[2]);
        test.equal(shown(), row[3], row[0] + ': shown');
    });
    var again = armature.getSlots();
    test.check(again.length === slots.length && again.every(function (s, i) { return s === slots[i]; }),
               'getSlots gives the same slot objects after the skin changes');

    // The null table and the refused forms: nothing changes.
    var before = shown();
    failures([
        ['replaceSkin(null, skin)', function () { return factory.replaceSkin(null, armor); }],
        ['replaceSkin(armature, null)', function () { return factory.replaceSkin(armature, null); }],
        ['changeSkin(null, skin)', function () { return factory.changeSkin(null, armor); }],
        ['changeSkin(armature, undefined)', function () { return factory.changeSkin(armature, undefined); }],
        ['replaceAnimation(null, data)', function () { return factory.replaceAnimation(null, propData); }],
        ['replaceAnimation(armature, null)', function () { return factory.replaceAnimation(armature, null); }],
        ['replaceSlotDisplay with a null slot', function () {
            return factory.replaceSlotDisplay('hero', 'hero', 'reach', 'reach', null); }],
        ['replaceDisplay(null, null, 0)', function () { return factory.replaceDisplay(null, null, 0); }],
        ['replaceSkin(armature, skin, true, [])', function () { return factory.replaceSkin(armature, armor, true, []); }],
        ['changeSkin(armature, skin, [])', function () { return factory.changeSkin(armature, armor, []); }],
        ['replaceSkin with 5 arguments', function () { return factory.replaceSkin(armature, armor, true, null, 1); }],
        ['replaceSkin(armature, armature data)', function () { return factory.replaceSkin(armature, heroData); }],
        ['replaceAnimation(a slot, data)', function () { return factory.replaceAnimation(guard, propData); }],
        ['replaceSlotDisplay with 4 arguments', function () {
            return factory.replaceSlotDisplay('hero', 'hero', 'reach', 'reach'); }],
        ['replaceSlotDisplay, index "x"', function () {
            return factory.replaceSlotDisplay('hero', 'hero', 'reach', 'reach', guard, 'x'); }],
        ['replaceDisplay with 2 arguments', function () { return factory.replaceDisplay(guard, null); }],
        ['replaceDisplay with 4 arguments', function () { return factory.replaceDisplay(guard, null, 0, 1); }],
        ['replaceDisplay(slot, a skin, 0)', function () { return factory.replaceDisplay(guard, armor, 0); }],
        ['replaceDisplay(an armature, null, 0)', function () { return factory.replaceDisplay(armature, null, 0); }],
    ]);
    test.equal(shown(), before, 'the refused calls changed nothing');
    test.equal(armature.getAnimation().getAnimationNames(), ['idle', 'walk'], 'nor the animations');

    // A single display: from the default skin's reach (an ellipse 60 x 20)
    // onto the guard. Index 1 is not the one shown; five arguments take the
    // shown one (-1); null display data empties the place.
    var reachHeld = function () { factory.update(0); return guard.containsPoint(25, 0); };
    test.equal(reachHeld(), false, 'the guard\'s rectangle misses (25, 0)');
    test.equal(factory.replaceSlotDisplay('hero', 'hero', 'reach', 'reach', guard, 1), true, 'replaceSlotDisplay at 1');
    test.equal(reachHeld(), false, 'index 1 is not shown');
    test.equal(factory.replaceSlotDisplay('hero', 'hero', 'reach', 'reach', guard), true, 'replaceSlotDisplay at -1');
    test.equal(reachHeld(), true, 'five arguments replace the shown display');
    test.equal(factory.replaceSlotDisplay('hero', 'hero', 'guard', 'nope', guard), false, 'a missing display: false');
    test.equal(factory.replaceDisplay(guard, null, 0), undefined, 'replaceDisplay(slot, null, 0) is accepted');
    factory.update(0);
    test.equal([guard.containsPoint(25, 0), guard.getBoundingBoxData()], [false, null], 'the emptied place shows nothing');

    // Animations: only the prop's with override (the default), added without.
    var animation = armature.getAnimation();
    test.equal(factory.replaceAnimation(armature, propData), true, 'replaceAnimation(prop)');
    test.equal(animation.getAnimationNames(), ['swing'], 'override: only the prop\'s');
    test.equal(factory.replaceAnimation(armature, heroData, false), true, 'replaceAnimation(hero, false)');
    test.equal(animation.getAnimationNames(), ['swing', 'idle', 'walk'], 'without override: added');
    test.equal(factory.replaceAnimation(armature, heroData), true, 'replaceAnimation(hero)');
    test.equal(animation.getAnimationNames(), ['idle', 'walk'], 'back to the hero\'s');

    // A child armature set from script: another hero shown by the hand.
    var other = factory.buildArmatureDisplay('hero');
    var otherArmature = other.armature();
    hand.setChildArmature(armature);  // itself: refused by the runtime
    factory.update(0);
    test.equal(hand.getChildArmature().getName(), 'prop', 'an armature cannot show itself');
    hand.setChildArmature(otherArmature);
    factory.update(0);
    test.check(hand.getChildArmature() === otherArmature && otherArmature.getParent() === hand &&
               hand.getDisplay() === other, 'setChildArmature shows the other hero in the hand');
    test.equal(otherArmature.getClock(), null, 'which left its clock');
    hand.setChildArmature(null);
    factory.update(0);
    test.equal(hand.getChildArmature(), null, 'setChildArmature(null) shows nothing');
    failures([['setChildArmature(a slot)', function () { return hand.setChildArmature(guard); }]]);
    display.dispose();
    other.dispose();
}

// Events raised by the runtime's own timelines: "walk" played once starts,
// sounds "step" at frames 0 and 6 (to the sound event manager), completes,
// and its play action at frame 6 hands over to "idle", whose "blink" frame
// event names the body bone and carries user data. A copy of the data
// of its own: the edge cases above cleared idle's action timeline.
function timelineEvents(factory) {
    factory.parseDragonBonesData(HERO, 'events');
    var display = factory.buildArmatureDisplay('hero', 'events');
    var armature = display.armature();
    var sound = factory.getSoundEventManager();
    var trace = [], listenerCalls = 0, kept = null, walk = null;
    var countListener = function () { listenerCalls++; };
    display.setDBEventCallback(function (event) {
        var state = event.getAnimationState();
        trace.push((this === display ? 'display ' : 'other ') + event.type + ' ' + event.name + ' ' +
                   (state ? state.getName() : '-') + ' ' + (event.getBone() ? event.getBone().getName() : '-'));
        test.check(event.armature === armature && event.getArmature() === armature,
                   event.type + ': armature and getArmature give the armature\'s object');
        test.check(event.animationState === state, event.type + ': animationState is getAnimationState');
        if (event.type === 'start' && state.getName() === 'walk') {
            test.check(state === walk, 'the start event\'s state is the one play gave');
            test.equal([event.bone, event.getSlot(), event.getData()], [null, null, null],
                       'a start event has no bone, slot or data');
            kept = event;
        }
        if (event.type === 'frameEvent') {
            noClass([['getData of an event with user data: no class', function () { return event.getData(); }]]);
            failures([
                ['EventObject slot = 5', function () { event.slot = 5; }],
                ['EventObject animationState = "x"', function () { event.animationState = 'x'; }],
                ['actionDataToInstance with 2 arguments', function () {
                    return db.EventObject.actionDataToInstance(null, event); }],
                ['actionDataToInstance(null, event, armature)', function () {
                    return db.EventObject.actionDataToInstance(null, event, armature); }],
                ['actionDataToInstance(null, null, armature)', function () {
                    return db.EventObject.actionDataToInstance(null, null, armature); }],
            ]);
            event.type = 1;
            event.bone = null;
            event.animationState = null;
            test.equal([event.type, event.bone, event.getAnimationState()], ['1', null, null],
                       'type = 1 stores "1"; bone and animationState set to null');
        }
    });
    ['start', 'complete', 'frameEvent'].forEach(function (type) { display.addDBEventListener(type, countListener); });
    sound.setDBEventCallback(function (event) {
        if (event.armature !== armature) return;  // other heroes may walk too
        trace.push((this === sound ? 'sound ' : 'other ') + event.type + ' ' + event.name + ' ' +
                   (event.animationState === null ? '-' : 'a state'));
    });
    sound.addDBEventListener('soundEvent', countListener);
    walk = armature.getAnimation().play('walk', 1);
    var steps = [];
    [0, 1, 0.5].forEach(function (seconds) {
        trace = [];
        factory.update(seconds);
        steps.push(trace);
    });
    test.equal(steps, [
        ['display start  walk -', 'sound soundEvent step -'],
        ['display complete  walk -', 'sound soundEvent step -'],
        ['display start  idle -', 'display frameEvent blink idle body'],
    ], 'the timelines\' events in the runtime\'s order, with the display as this');
    test.equal(listenerCalls, 0, 'the listener functions are never called');
    failures([['a kept event after its recycle', function () { return kept.type; }]]);
    sound.setDBEventCallback(null);
    sound.removeDBEventListener('soundEvent', countListener);
    display.dispose();
    factory.removeDragonBonesData('events');
}

// A bone's global transform is its global matrix decomposed. "turned": the
// arm at (10, 0) turned by 90 degrees, the hand 20 along it, so at (10, 20)
// turned by 90 (asked for before the advance computes it); hero's arm, 30
// along the body (at (0, -20), turned by -90) at half width: (0, -50),
// turned by -90, scales 0.5 and 1 (asked for after), in a new hero at rest.
function boneGlobals(factory) {
    var turned = JSON.stringify({name: 'turned', version: '5.5', armature: [{name: 'turned', bone: [
        {name: 'root'},
        {name: 'arm', parent: 'root', transform: {x: 10, skX: 90, skY: 90}},
        {name: 'hand', parent: 'arm', transform: {x: 20}}]}]});
    factory.parseDragonBonesData(turned);
    var display = factory.buildArmatureDisplay('turned', 'turned');
    var armature = display.armature();
    var hand = armature.getBone('hand');
    var handGlobal = hand.getGlobal();
    armature.advanceTime(0);
    var heroDisplay = factory.buildArmatureDisplay('hero');
    var hero = heroDisplay.armature();
    hero.advanceTime(0);
    var half = Math.PI / 2;
    [[handGlobal, [10, 20, half, 0, 1, 1], 'the hand of "turned"'],
     [hero.getBone('arm').getGlobal(), [0, -50, -half, 0, 0.5, 1], 'hero\'s arm']].forEach(function (row) {
        var g = row[0];
        var got = [g.x, g.y, g.rotation, g.skew, g.scaleX, g.scaleY];
        test.check(got.every(function (v, i) { return Math.abs(v - row[1][i]) < 1e-5; }),
                   row[2] + ': global (x, y, rotation, skew, scaleX, scaleY) ' + JSON.stringify(got) +
                   ', expected ' + JSON.stringify(row[1]));
    });
    display.dispose();
    heroDisplay.dispose();
    factory.removeDragonBonesData('turned');
}

function afterDestroy(e) {
    // destroyFactory with live armatures: the armatures are cleared, the old
    // singleton and clock objects are untied.
    var oldFactory = e.factory, oldClock = db.CCFactory.getClock();
    var display = e.display, armature = e.armature;
    db.CCFactory.destroyFactory();
    test.equal(db.CCFactory.isInit(), false, 'isInit false after destroyFactory');
    test.equal(db.CCFactory.getClock(), null, 'no clock without instance');
    middleware.MiddlewareManager.getInstance().update(1 / 60);
    display.dispose();
    failures([
        ['armature.dispose() after destroyFactory', function () { return armature.dispose(); }],
        ['the old singleton object', function () { return oldFactory.getDragonBonesData('hero'); }],
        ['the old clock object', function () { return oldClock.clear(); }],
    ]);
    display = null;
    __testCollectGarbage();

    // A script-made factory makes the instance and becomes the updater;
    // collected, it leaves the manager.
    (function () {
        var own = new db.CCFactory();
        e.weakFactory = new WeakRef(own);
        test.equal(db.CCFactory.isInit(), false, 'a constructed factory is not the singleton');
        test.check(db.CCFactory.getClock() !== null, 'it made the shared instance');
        test.check(db.CCFactory.getInstance() !== own, 'getInstance gives another factory');
        own.parseDragonBonesData(HERO, 'own');
    })();
}

// A frame later (a WeakRef keeps its target for the job that made it).
function afterFactoryCollected(e) {
    __testCollectGarbage();
    test.equal(e.weakFactory.deref(), undefined, 'the constructed factory is collected');
    middleware.MiddlewareManager.getInstance().update(1 / 60);

    // removeDragonBonesData with a live armature, then frames and clearPool.
    var factory = db.CCFactory.getInstance();
    factory.parseDragonBonesData(HERO);
    factory.parseTextureAtlasData(ATLAS, e.page.texture);
    var live = factory.buildArmatureDisplay('hero');
    test.check(live !== null, 'a build on the new singleton');
    factory.removeDragonBonesData('hero');
    test.equal(factory.getDragonBonesData('hero'), null, 'removed at once');
    // The collected factory was the updater: this one advances by hand.
    factory.update(1 / 60);
    db.BaseObject.clearPool();
    live.armature().getAnimation().play('walk');
    factory.update(1 / 60);
    test.equal(live.armature().getName(), 'hero', 'the armature still has its data');
    return live;
}

if (!files.isFileExist(marker)) {
    var gl = __gl;
    var renderer = new MiddlewareRenderer(gl);
    registration();
    var e = endToEnd(gl);
    renderer.setTexture(1, e.page.gl);
    textureData(e.factory, e.atlas);
    skeletonData(e.factory, e.data);
    baseObjectAndGeometry(e.armature);
    animationAndState(e.armature, e.display);
    armatureAndParts(e.armature, e.display);
    displayMembers(e.display);
    nullTable(e.factory, e.armature, e.atlas, e.data);
    moreEdges(e);
    events(e.display);
    lifecycle(e.factory);
    var afterCollection = collectedDisplay(e.factory);
    faults(e.factory, gl);
    hitTests(e.factory);
    replacements(e.factory, e.data);
    timelineEvents(e.factory);
    boneGlobals(e.factory);
    var manager = middleware.MiddlewareManager.getInstance();
    var frame = 0, calls = 0;
    var gameTick = function () {
        frame++;
        if (frame === 1) {
            manager.update(1 / 60);
            var drawn = renderer.draw(e.display.getMaterialData());
            test.check(drawn > 0, 'the hero draws segments through the script renderer');
            test.equal(gl.getError(), 0, 'no GL error after the frame');
            // A callback that closes over its display survives a collection.
            var display = e.display;
            display.setDBEventCallback(function () { calls += this === display ? 1 : 100; });
            display.addDBEventListener('frameEvent', function () {});
        } else if (frame === 2) {
            __testCollectGarbage();
            afterCollection();
            e.display.dispatchDBEvent('frameEvent', null);
            test.equal(calls, 1, 'the callback closing over its display runs after a collection');
            afterDestroy(e);
        } else if (frame === 3) {
            afterFactoryCollected(e);
            e = null;
        } else if (frame === 4) {
            files.writeStringToFile('1', marker);
            test.finish();
            log('generation 1: restarting');
            __restartVM();
        }
    };
    this.gameTick = gameTick;
} else {
    registration();
    var factory = db.CCFactory.getInstance();
    test.check(factory.parseDragonBonesData(HERO) instanceof db.DragonBonesData, 'parses again after the restart');
    this.gameTick = function () {
        test.finish();
    };
}
