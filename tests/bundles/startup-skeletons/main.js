// A game's start with two skeletal exports: the Spine editor's "walker"
// (data/spine/skel38/walker.json: 17 bones, leg IK, a weighted mesh) and the
// DragonBones tool's "hero" (data/dragonbones/hero.json), each parsed,
// built, playing and drawn from the first frame on through the script
// renderer, each page a small GL texture made here. The start-up benchmark
// times this bundle to its first frame; this test keeps it drawing.
require('lib/batch-decoder.js');
require('lib/batch-encoder.js');
require('middleware-renderer.js');

var gl = __gl;
var files = jsb.FileUtils.getInstance();
var manager = middleware.MiddlewareManager.getInstance();
var renderer = new MiddlewareRenderer(gl);
var SPINE_PAGE = 1, DRAGONBONES_PAGE = 2;
var TEXTURE_2D = 0x0DE1, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401, TEXTURE_MIN_FILTER = 0x2801, NEAREST = 0x2600;

// A middleware page and the GL texture the renderer binds for it, in one colour.
function page(width, height, index, rgba) {
    var t = new middleware.Texture2D();
    t.setPixelsWide(width);
    t.setPixelsHigh(height);
    t.setRealTextureIndex(index);
    var pixels = new Uint8Array(width * height * 4);
    for (var i = 0; i < pixels.length; i += 4) pixels.set(rgba, i);
    var tex = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, tex);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, width, height, 0, RGBA, UNSIGNED_BYTE, pixels, 4);
    gl.texParameteri(TEXTURE_2D, TEXTURE_MIN_FILTER, NEAREST);
    renderer.setTexture(index, tex);
    return t;
}

var walker = new spine.SpineAnimation();
spine._initSkeletonRenderer(walker, 'data/spine/skel38/walker.json',
                            files.getStringFromFile('data/spine/editor/fixtures.atlas'),
                            { 'fixtures.png': page(64, 64, SPINE_PAGE, [80, 200, 120, 255]) }, 1 / 200);
test.check(walker.getSkeleton() !== null, 'the Spine export loads');
walker.setAnimation(0, 'walk', true);
manager.addTimer(walker);

var factory = dragonBones.CCFactory.getInstance();
test.check(factory.parseDragonBonesData(files.getStringFromFile('data/dragonbones/hero.json')) !== null,
           'the DragonBones export parses');
test.check(factory.parseTextureAtlasData(files.getStringFromFile('data/dragonbones/hero_tex.json'),
                                         page(128, 128, DRAGONBONES_PAGE, [230, 160, 40, 255])) !== null,
           'its atlas parses');
var hero = factory.buildArmatureDisplay('hero');
test.check(hero !== null, 'the armature builds');
hero.getAnimation().play('walk');

var frames = 0, drawn = { walker: 0, hero: 0 };
window.gameTick = function () {
    manager.update(1 / 60);
    gl.clearColor(0.1, 0.1, 0.2, 1);
    gl.clear(0x4000); // the colour buffer
    // The armature in its own pixels, taken as clip space: it fills the screen.
    drawn.hero += renderer.draw(hero.getMaterialData());
    drawn.walker += renderer.draw(walker.getMaterialData());
    if (++frames === 2) {
        test.check(drawn.walker > 0, 'the Spine skeleton draws, segments: ' + drawn.walker);
        test.check(drawn.hero > 0, 'the armature draws, segments: ' + drawn.hero);
        test.equal(gl.getError(), 0, 'no GL error');
        test.finish();
    }
};
