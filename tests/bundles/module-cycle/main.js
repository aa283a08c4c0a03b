// Cyclic modules: a module being loaded answers a nested request for itself
// with its exports as they stand, and every module runs once.
window.evaluations = {};

var self = requireModule('self');
test.equal(self.sawOwnExports, true, 'a module requiring itself gets its own exports');
test.equal(self.sawBefore, 1, 'as they stand at that point');

var a = requireModule('a');
test.equal(a.bName, 'b', 'a got b');
test.equal(a.bSawA, 'a', 'b got a\'s exports as they stood');
test.check(requireModule('b').sawA === 'a', 'b is cached');

var c = requireModule('lib/c');
test.equal(c.kind, 'c', 'an assigned module.exports');
test.equal(c.dSaw, 'c', 'the other module saw the assigned exports');
test.equal(evaluations, { self: 1, a: 1, b: 1, c: 1, d: 1 }, 'each module evaluated once');
test.equal(window.module.exports, undefined, 'no module exports left behind');

require('recurse.js');
test.check(window.depth > 10, 'the self-requiring script ran deep: ' + window.depth);
test.finish();
