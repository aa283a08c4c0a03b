// Failing calls with a 2 MB string echo at most 256 bytes of it, cut after
// a whole UTF-8 character and marked with "…"; the runner bounds the size
// of the whole error output.
var long = 'a' + new Array(1 << 20).join('\u00e9');
test.equal(require(long), undefined, 'require of a missing long path');
test.equal(requireModule(long), undefined, 'requireModule of a missing long path');
test.equal(new JavaScriptObjCBridge().callStaticMethod('CBToast', long), undefined, 'a long method name');
jsb.openURL('http://127.0.0.1/' + long);
test.finish();
function gameTick() { throw long; }
