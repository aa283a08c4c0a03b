// Characters spawned and removed as games do with enemies and effects: 8
// skeletons loaded a frame, each played for 30 frames through the manager
// and then dropped, 1200 frames. The script objects are small; what each
// node holds natively (its skeleton data, atlas, pose and animation state)
// must bring the collector, so the resident size at the end is within
// MOST_GROWTH_MIB of the one at 10 %: 9-10 MiB seen on an idle machine, up
// to 16 with 16 runs at once on 8 cores; 120 MiB when nothing counts what a
// load holds. Runs with the test hooks.
require('jsb-adapter/resident.js');

var FRAMES = 1200, PER_FRAME = 8, LIFE = 30, TENTH = FRAMES / 10, MOST_GROWTH_MIB = 32;
var JSON_FILE = 'data/mini.json', ATLAS = jsb.FileUtils.getInstance().getStringFromFile('data/mini.atlas');
var manager = middleware.MiddlewareManager.getInstance();

function page(size) {
    var t = new middleware.Texture2D();
    t.setPixelsWide(size);
    t.setPixelsHigh(size);
    return t;
}
var PAGES = { 'mini.png': page(64), 'mini2.png': page(32) };
var living = [], frame = 0;

function spawn() {
    var node = new spine.SpineAnimation();
    spine._initSkeletonRenderer(node, JSON_FILE, ATLAS, PAGES, 1);
    node.setAnimation(0, frame % 2 ? 'idle' : 'run', true);
    manager.addTimer(node);
    living.push({ node: node, until: frame + LIFE });
}

function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    for (var i = 0; i < PER_FRAME; i++) spawn();
    manager.update(1 / 60);
    while (living.length && living[0].until <= frame) manager.removeTimer(living.shift().node);
    frame++;
    if (frame === TENTH) resident.early();
    if (frame === FRAMES) resident.checkAndFinish(MOST_GROWTH_MIB);
}
