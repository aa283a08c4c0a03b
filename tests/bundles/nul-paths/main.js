// A path holding U+0000 is refused whole: the system calls would see only
// the part before it ("a\0b.txt" would be "a"). Each call gives its failure
// result, and the part before U+0000 is never read, written or run.
var fu = jsb.FileUtils.getInstance();
var root = fu.getWritablePath() + 'nul-paths/';
fu.removeDirectory(root);
test.check(fu.createDirectory(root), 'a fresh folder');
test.check(fu.writeStringToFile('old', root + 'a'), 'a file named "a"');

test.equal(fu.writeStringToFile('new', root + 'a\0b.txt'), false, 'writing "a\\0b.txt"');
test.equal(fu.getStringFromFile(root + 'a\0b.txt'), '', 'reading "a\\0b.txt"');
test.equal(fu.removeFile(root + 'a\0'), false, 'removing "a\\0"');
test.equal(fu.getStringFromFile(root + 'a'), 'old', '"a" is untouched');

test.equal(require('scripts/counted.js\0.txt'), undefined, 'require');
test.equal(requireModule('lib/counted\0x'), undefined, 'requireModule');
test.equal(requireModule('counted', 'lib\0'), undefined, 'requireModule from a directory holding U+0000');
test.equal([window.scriptRuns, window.moduleRuns], [undefined, undefined], 'nothing ran');
test.equal(require('scripts/counted.js'), 'ran', 'the script itself still runs');
test.equal(requireModule('lib/counted'), 'loaded', 'the module itself still loads');

var pixels = new Uint8Array(4 * 4 * 4);
test.equal(jsb.saveImageData(pixels, 4, 4, root + 'shot.png\0.txt'), false, 'saveImageData');
test.equal(fu.isFileExist(root + 'shot.png'), false, 'no "shot.png" written');
test.equal(jsb.saveImageData(pixels, 4, 4, root + 'shot.png'), true, 'the image itself saves');

// The refused load never calls back; the good one queued after it does.
var refusedCalled = false;
var loaded = false;
jsb.loadImage(root + 'shot.png\0x', function () { refusedCalled = true; });
jsb.loadImage(root + 'shot.png', function (image) { loaded = !!image; });

var ticksAfterLoad = 0;
function gameTick() {
    if (!loaded || ++ticksAfterLoad < 5) return;
    test.equal(refusedCalled, false, 'loadImage of "shot.png\\0x" never calls back');
    fu.removeDirectory(root);
    test.finish();
    close();
}
