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

// A game (a loader library) that keeps module.exports as an accessor of its
// own: the engine's restore after a load is an assignment, through its
// setter, and leaves the accessor in place.
var kept, stored = [];
Object.defineProperty(window.module, 'exports', {
    configurable: true,
    get: function () { return kept; },
    set: function (v) { stored.push(v); kept = v; }
});
test.equal(requireModule('lib/six'), 6, 'a module loads under an exports accessor');
test.equal(stored[stored.length - 1], undefined, 'the restore went through the setter');
test.equal(typeof Object.getOwnPropertyDescriptor(window.module, 'exports').set, 'function',
           'the accessor stays');
delete window.module.exports;
test.finish();
