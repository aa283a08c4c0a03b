// Extreme time steps where scripts give them: the middleware manager's
// update, an animation state's time scale, and the advance and update calls
// of both runtimes. DragonBones "hero" plays "idle" (a loop of 20 frames at
// 30 per second, with the frame event "blink") and Spine "mini" plays
// "idle" (a 1 s loop with two "footstep" events), both heard by listeners.
// Every call returns (the test's time-out catches a hang), one DragonBones
// advance reports the ends of at most 16 plays, a time that is not finite
// counts as 0 (the log lines are matched by the test), and both animations
// play on at ordinary steps afterwards.
var db = dragonBones;
var files = jsb.FileUtils.getInstance();
var manager = middleware.MiddlewareManager.getInstance();

function texture(size) {
    var t = new middleware.Texture2D();
    t.setPixelsWide(size);
    t.setPixelsHigh(size);
    return t;
}

var factory = db.CCFactory.getInstance();
factory.parseDragonBonesData(files.getStringFromFile('data/dragonbones/hero.json'));
factory.parseTextureAtlasData(files.getStringFromFile('data/dragonbones/hero_tex.json'), texture(128));
var display = factory.buildArmatureDisplay('hero');
var armature = display.armature();
var animation = armature.getAnimation();
var heard = {loopComplete: 0, complete: 0, frameEvent: 0};
display.setDBEventCallback(function (event) { heard[event.type]++; });
['loopComplete', 'complete', 'frameEvent'].forEach(function (type) {
    display.addDBEventListener(type, function () {});
});
var state = animation.play('idle');
var IDLE = 20 / 30;

var node = new spine.SpineAnimation();
spine._initSkeletonRenderer(node, 'data/spine/mini.json', files.getStringFromFile('data/spine/mini.atlas'),
                            { 'mini.png': texture(64), 'mini2.png': texture(32) }, 1);
var spineHeard = {complete: 0, event: 0};
node.setCompleteListenerNative(function () { spineHeard.complete++; });
node.setEventListener(function () { spineHeard.event++; });
var entry = node.setAnimation(0, 'idle', true);
manager.addTimer(node);

var most = {loopComplete: 0, frameEvent: 0, complete: 0, spineComplete: 0, spineEvent: 0};
// One manager update; the most of each report one update gave.
function step(dt) {
    heard.loopComplete = heard.complete = heard.frameEvent = 0;
    spineHeard.complete = spineHeard.event = 0;
    manager.update(dt);
    most.loopComplete = Math.max(most.loopComplete, heard.loopComplete);
    most.frameEvent = Math.max(most.frameEvent, heard.frameEvent);
    most.complete = Math.max(most.complete, heard.complete);
    most.spineComplete = Math.max(most.spineComplete, spineHeard.complete);
    most.spineEvent = Math.max(most.spineEvent, spineHeard.event);
}

function bounded(what) {
    test.check(most.loopComplete <= 16 && most.frameEvent <= 17 && most.complete === 0,
               what + ': at most 16 plays\' ends a DragonBones update, got ' + JSON.stringify(most));
    test.check(most.spineComplete <= 16 && most.spineEvent <= 2 * 17,
               what + ': at most 16 loop ends a Spine update, got ' + JSON.stringify(most));
}

// Ordinary steps play on: the DragonBones playhead moves by the step (within
// its loop), the Spine entry's time by the step unless it is so large that
// a float cannot hold the difference.
function playsOn(what) {
    var before = state.getCurrentTime();
    var trackBefore = entry.trackTime;
    step(0.25);
    var moved = ((state.getCurrentTime() - before) % IDLE + IDLE) % IDLE;
    test.check(Math.abs(moved - 0.25) < 1e-3, what + ': hero moves on by 0.25 s, moved ' + moved);
    test.check(state.getCurrentTime() >= 0 && state.getCurrentTime() <= IDLE, what + ': within its play');
    var plays = state.getCurrentPlayTimes();
    test.check(plays === Math.floor(plays) && plays >= 0 && plays <= 2147483647,
               what + ': a whole count of plays, ' + plays);
    test.check(isFinite(entry.trackTime) && entry.trackTime >= trackBefore, what + ': the Spine entry\'s time is finite');
    var torso = node.findBone('torso');
    test.check(isFinite(torso.rotation) && isFinite(torso.worldX), what + ': the Spine pose is finite');
}

// One step of 100 hero plays and a half second (67 Spine loops): the last 16
// plays' ends with their events, the last play's "blink" (at 1/3 s) passed.
step(0);
step(100 * IDLE + 0.5);
test.equal([heard.loopComplete, heard.frameEvent], [16, 17], 'hero: 16 loops\' ends and 17 blinks');
test.equal([spineHeard.complete, spineHeard.event], [16, 32], 'mini: 16 loop ends and their 32 footsteps');

// A few seconds of play, then a state's time scale of 1e15.
for (var i = 0; i < 180; ++i) step(1 / 60);
playsOn('ordinary frames');
state.timeScale = 1e15;
node.setTimeScale(1e15);
for (i = 0; i < 600; ++i) step(1 / 60);
state.timeScale = 1;
node.setTimeScale(1);
bounded('time scale 1e15');
playsOn('after time scale 1e15');

// A fixed pseudo-random run of steps and time scales.
var steps = [1 / 60, 0, 1e20, Infinity, -Infinity, 1e30, 3.4e38, 1e39, -1, 1e-45, 2.5, 1e15, 7];
var scales = [1, 1e15, 1e38, Infinity, 0, -1];
var seed = 12345;
function next(n) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
}
for (i = 0; i < 300; ++i) {
    var pick = next(4);
    if (pick === 0) state.timeScale = scales[next(scales.length)];
    else if (pick === 1) animation.timeScale = scales[next(scales.length)];
    else if (pick === 2) node.setTimeScale(scales[next(scales.length)]);
    else step(steps[next(steps.length)]);
}
state.timeScale = 1;
animation.timeScale = 1;
node.setTimeScale(1);
bounded('the random run');
playsOn('after the random run');

// Times that are not finite at every binding that advances: one line each,
// taken as 0.
var before = state.getCurrentTime();
manager.update(Infinity);
factory.update(-Infinity);
db.CCFactory.getClock().advanceTime(Infinity);
armature.advanceTime(1e39);
animation.advanceTime(Infinity);
state.advanceTime(Infinity, 0);
node.update(Infinity);
test.equal(state.getCurrentTime(), before, 'a time that is not finite advances nothing');
playsOn('after the times that are not finite');

manager.removeTimer(node);
node.setCompleteListenerNative(null);
node.setEventListener(null);
display.dispose();
window.gameTick = function () { test.finish(); };
