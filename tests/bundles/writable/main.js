// --writable DIR given without a final '/': getWritablePath() still ends in
// one, so a save made the usual way lands inside DIR (run_bundle checks the file).
var files = jsb.FileUtils.getInstance();
var path = files.getWritablePath();
test.check(path.charAt(path.length - 1) === '/', 'writable path ends in /: ' + path);
test.check(files.writeStringToFile('{"level": 3}', path + 'save.json'), 'save written');
test.equal(files.getStringFromFile(path + 'save.json'), '{"level": 3}', 'save read back');
test.finish();
