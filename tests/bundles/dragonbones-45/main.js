// DragonBones 4.5 exports as the tool writes them (tests/data/dragonbones/
// tool/actions_45_ske.json): flags written as texts ("bendPositive":
// "false") read as booleans, and a slot frame's "actions" playing an
// animation on the slot's child armature when the playhead crosses it.
var db = dragonBones;
var files = jsb.FileUtils.getInstance();
var page = new middleware.Texture2D();
page.setPixelsWide(64);
page.setPixelsHigh(32);
var factory = db.CCFactory.getInstance();
test.check(factory.parseTextureAtlasData(files.getStringFromFile('data/tool_tex.json'), page, 'tool') !== null,
           'the atlas loads');

var text = files.getStringFromFile('data/actions_45_ske.json');
test.check(factory.parseDragonBonesData(text, 'texts') !== null, 'the 4.5 file with text flags loads');
// The same skeleton with JSON booleans, and with the constraint bending the other way.
var booleans = text.replace(/"bendPositive": "(true|false)"/g, '"bendPositive": $1');
test.check(booleans !== text, 'the boolean twin differs in its text');
test.check(factory.parseDragonBonesData(booleans, 'booleans') !== null, 'the boolean twin loads');
var positive = booleans.replace('"chain": 1, "bendPositive": false', '"chain": 1, "bendPositive": true');
test.check(factory.parseDragonBonesData(positive, 'positive') !== null, 'the positive twin loads');

function build(name, still) {
    var display = factory.buildArmatureDisplay('rig', name);
    test.check(display !== null, name + ': the armature builds');
    var armature = display.armature();
    if (!still) armature.getAnimation().play('raise', 0);
    return armature;
}

function matrices(armature) {
    return ['upper', 'lower'].map(function (b) {
        var m = armature.getBone(b).getGlobalTransformMatrix();
        return [m.a, m.b, m.c, m.d, m.tx, m.ty];
    });
}

function same(a, b) {
    return JSON.stringify(a) === JSON.stringify(b);
}

// Text flags give exactly the boolean twin's pose at every step, through
// the IK timeline's texts too; the setup's "false" really bends negative.
var texts = build('texts'), bools = build('booleans'), pos = build('positive');
[0, 0.1, 0.1, 0.1, 0.1, 0.1].forEach(function (step, i) {
    texts.advanceTime(step);
    bools.advanceTime(step);
    pos.advanceTime(step);
    test.check(same(matrices(texts), matrices(bools)), 'step ' + i + ': texts and booleans give the same pose');
});
var setup = [build('texts', true), build('booleans', true), build('positive', true)];
setup.forEach(function (a) { a.advanceTime(0); });
test.check(same(matrices(setup[0]), matrices(setup[1])), 'the setup pose of texts and booleans');
test.check(!same(matrices(setup[0]), matrices(setup[2])), 'the setup\'s "false" bends the other way than true');

// The slot frame at frame 6 (0.25 s) plays "wave" on the child armature.
var rig = build('texts');
rig.advanceTime(0);
var child = rig.getSlot('propS').getChildArmature();
test.check(child !== null && child.getName() === 'flag', 'the slot shows the child armature');
test.equal(child.getAnimation().getLastAnimationName(), '', 'the child plays nothing before the frame');
rig.advanceTime(0.2);
test.equal(child.getAnimation().getLastAnimationName(), '', 'nothing at 0.2 s');
rig.advanceTime(0.1);
test.equal(child.getAnimation().getLastAnimationName(), 'wave', 'the frame at 0.25 s plays wave on the child');
test.check(child.getAnimation().isPlaying(), 'the child plays');
// It started in this advance and moved with it: 0.1 s of 0 -> 90 degrees over 0.5 s.
var m = child.getBone('pole').getGlobalTransformMatrix();
var angle = Math.atan2(m.b, m.a) * 180 / Math.PI;
test.check(Math.abs(angle - 18) < 1e-3, 'the child\'s pole turned 18 degrees, got ' + angle);
rig.advanceTime(0.1);
m = child.getBone('pole').getGlobalTransformMatrix();
angle = Math.atan2(m.b, m.a) * 180 / Math.PI;
test.check(Math.abs(angle - 36) < 1e-3, 'the child goes on playing (36 degrees), got ' + angle);
test.finish();
