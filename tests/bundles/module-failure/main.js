// A module that fails (an exception or a syntax error) gives undefined, and
// a later requireModule of it fails again without evaluating it; a module
// whose nested load failed keeps its own exports.
window.evaluations = {};

test.equal(requireModule('throws'), undefined, 'a throwing module gives undefined');
test.equal(requireModule('throws'), undefined, 'and again when required a second time');
test.equal(evaluations.throws, 1, 'a failed module is not evaluated again');

test.equal(requireModule('syntax'), undefined, 'a module with a syntax error gives undefined');
test.equal(requireModule('syntax'), undefined, 'and again when required a second time');

var host = requireModule('host');
test.equal(host.nested, undefined, 'the nested failing module gave undefined');
test.equal(host.before, 1, 'exports set before the failed nested load');
test.equal(host.after, 2, 'module.exports.after written after the failed nested load');
test.equal(requireModule('host-fails'), undefined, 'a module throwing after a nested load gives undefined');
test.equal(requireModule('host-fails'), undefined, 'and again when required a second time');
test.equal(evaluations, { throws: 1, host: 1, nestedThrows: 1, hostFails: 1 }, 'evaluations');
test.equal(window.module.exports, undefined, 'no module exports left behind');
test.finish();
