// Bindings that hand back the script object of a native object that exists
// never answer null: each frame makes garbage first, so the collector finds
// dropped script objects dead between the frames, and then asks every such
// getter once. A dropped object comes back as a new object; a kept one as
// itself. 1000 frames; the data is the "hero" skeleton of tests/data.
var db = dragonBones;
var FRAMES = 1000;
var files = jsb.FileUtils.getInstance();
var HERO = files.getStringFromFile('data/hero.json');
db.CCFactory.getInstance().parseDragonBonesData(HERO);
// Only the armature is kept; its display, the factory, the manager, the
// profile and FileUtils are dropped by the script every frame.
var armature = db.CCFactory.getInstance().buildArmatureDisplay('hero').armature();
files = null;

var getters = [
    ['jsb.FileUtils.getInstance()', function () { return jsb.FileUtils.getInstance().getWritablePath(); }],
    ['dragonBones.CCFactory.getInstance()', function () { return db.CCFactory.getInstance().getDragonBonesData('hero'); }],
    ['middleware.MiddlewareManager.getInstance()', function () { return middleware.MiddlewareManager.getInstance(); }],
    ['jsb.AudioEngine.getDefaultProfile()', function () {
        var profile = jsb.AudioEngine.getDefaultProfile();
        profile.maxInstances = 5;
        return profile;
    }],
    ['armature.getDisplay() of a kept armature', function () { return armature.getDisplay(); }],
];
var nulls = getters.map(function () { return 0; });
var firstFailure = getters.map(function () { return ''; });

var frame = 0;
function gameTick() {
    var big = [];
    for (var j = 0; j < 2000; j++) big.push({j: j});
    getters.forEach(function (getter, i) {
        var answer;
        try { answer = getter[1](); } catch (e) { answer = null; if (!firstFailure[i]) firstFailure[i] = 'frame ' + frame + ': ' + e; }
        if (answer === null || answer === undefined) {
            if (nulls[i]++ === 0 && !firstFailure[i]) firstFailure[i] = 'frame ' + frame + ': null';
        }
    });
    if (++frame < FRAMES) return;
    getters.forEach(function (getter, i) {
        test.equal(nulls[i], 0, getter[0] + ' answered null or threw in frames (first: ' + (firstFailure[i] || 'none') + ')');
    });
    test.check(armature.getDisplay() === armature.getDisplay(), 'two asks in one turn give the same display');
    test.finish();
    close();
}
