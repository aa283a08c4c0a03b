// Skeleton files that would make far more than their size, loaded the ways
// a game loads them (data/ is written by make_skeleton_budget_bundle.py):
// each is refused as a file that cannot be read is (no skeleton, null data,
// no display), its line naming the file and the load budget; the same
// shape naming its item once loads, and building it works.
var db = dragonBones, files = jsb.FileUtils.getInstance();
var A = spine.SpineAnimation, ATLAS = 'data/shapes.atlas';

// Spine: linked meshes, each on a region of its own (nothing to share).
var missing = A.createWithJsonFile('data/missing.json', ATLAS, 1);
test.equal(missing.getSkeleton(), null, 'a missing file loads no skeleton');
var refused = A.createWithJsonFile('data/spine_linked_regions.json', ATLAS, 1);
test.equal(refused.getSkeleton(), null, 'the file past its budget loads no skeleton, as a missing one');
var twin = A.createWithJsonFile('data/spine_linked_regions_twin.json', ATLAS, 1);
test.check(twin.getSkeleton() !== null, 'one linked mesh on its own region loads');

// DragonBones: deform frames of a mesh weighted to 500 bones, in a binary file.
var factory = db.CCFactory.getInstance();
test.equal(factory.parseDragonBonesDataOnly('data/missing_ske.dbbin'), null, 'a missing file gives no data');
test.equal(factory.parseDragonBonesDataOnly('data/dragonbones_pairs_ske.dbbin'), null,
           'the file past its budget gives no data, as a missing one');
test.check(factory.parseDragonBonesDataOnly('data/dragonbones_pairs_twin_ske.dbbin') !== null,
           'one deform frame of it loads');

// Armatures whose slots show the next armature: loaded, not built.
function build(file, name) {
    test.check(factory.parseDragonBonesData(files.getStringFromFile(file), name) !== null, file + ' loads');
    return factory.buildArmatureDisplay('a0', name);
}
test.equal(build('data/dragonbones_nest8_ske.json', 'nest8'), null, '8 slots a level, 6 levels: no display');
test.equal(build('data/dragonbones_nest2_ske.json', 'nest2'), null, '2 slots a level, 16 levels: no display');
var one = build('data/dragonbones_nest2_twin_ske.json', 'nest2-twin');
test.check(one instanceof db.CCArmatureDisplay, 'one slot a level, 16 levels: a display');
test.equal(build('data/dragonbones_nest8_twin_ske.json', 'nest8-twin') instanceof db.CCArmatureDisplay, true,
           'one slot a level, 6 levels: a display');
test.finish();
