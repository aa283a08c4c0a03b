// A NUL byte ends a script: what follows is not evaluated, and one line
// names the file and the byte offset. A module cut so still loads.
window.ran = [];
test.equal(require('nul.js'), 'before', 'the completion value before the NUL');
test.equal(ran, ['nul'], 'nothing after the NUL ran');
var m = requireModule('nul-module');
test.equal(m && m.before, 1, 'a module runs up to its NUL');
test.equal(m && m.after, undefined, 'and no further');
test.finish();
