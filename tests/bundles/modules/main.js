// require runs plain scripts in the global scope; requireModule loads
// modules: nested loads, lookups relative to the requiring module, exports
// kept by a module across its own nested loads, and one evaluation per path.
window.evaluations = {};

// require: the completion value comes back, globals stay, nesting works.
test.equal(require('scripts/plain.js'), 'plain done', 'require returns the completion value');
test.equal(window.plainGlobal, 'plain', 'a required script declares globals');
test.equal(window.nestedGlobal, 2, 'a script required from a required script ran');
test.equal(require('scripts/missing.js'), undefined, 'a missing script gives undefined');

var outer = requireModule('lib/outer');
test.equal(outer.before, 'outer', 'exports set before the nested loads');
test.equal(outer.x, 42, 'module.exports.x written after a nested load');
test.equal(outer.innerDirEnd, '/lib', 'currentScriptDir of a nested module');
test.equal(outer.sub, 'sub index', 'a directory loads its index.js');
test.equal(outer.shared, 'root shared', 'the bundle root is searched before the module directory');
test.equal(outer.after, 'outer', 'exports set after the nested loads');

var assigned = requireModule('lib/assigned');
test.equal(assigned.kind, 'assigned', 'module.exports assigned before a nested load is kept');
test.equal(assigned.five, 5, 'the nested module exported a number');
test.equal(assigned.after, true, 'module.exports.after written after the nested load');

test.equal(requireModule('lib/five'), 5, 'module.exports = 5');
test.check(requireModule('lib/outer') === outer, 'a second load gives the same exports');
test.check(requireModule('lib/outer.js') === outer, 'with or without ".js"');
test.equal(evaluations, { outer: 1, inner: 1, sub: 1, shared: 1, assigned: 1, five: 1 },
           'each module evaluated once');
test.equal(window.module.exports, undefined, 'no module exports left behind');
test.finish();
