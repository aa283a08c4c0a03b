// Run from main.jsc (gzip inside) after jsb-adapter/jsb-builtin.jsc, the
// harness, encrypted without gzip; make_jsc_bundle.py writes the bundle.
// Every fixture pushes its name to `loaded` and gives a string.
window.loaded = [];
test.equal(typeof test.finish, 'function', 'the encrypted harness ran');

test.equal(require('words.js'), 'words payload', 'an encrypted script');
for (var r = 0; r < 4; r++) test.equal(require('pad' + r + '.js'), 'pad', 'payload length 4n+' + r);
test.equal(require('gzip.js'), 'gzip payload', 'an encrypted gzip script');
test.equal(require('big.js'), 199990000, 'a large gzip script');
test.equal(require('members.js'), 'members payload', 'every gzip member is inflated');
test.equal(require('twin.js'), 'encrypted twin', 'the ".jsc" twin wins over the plain file');

var outer = requireModule('lib/outer');
test.equal(outer.x, 42, 'encrypted modules, one loaded from the other');
test.check(/\/lib$/.test(outer.innerDir), 'the nested module\'s directory: ' + outer.innerDir);
test.check(requireModule('lib/outer') === outer, 'an encrypted module is cached');

// Broken files give nothing, and their plain twins are not read instead.
var broken = ['wrong-key', 'bad-length', 'bad-gzip', 'four-bytes', 'empty'];
for (var i = 0; i < broken.length; i++) {
    test.equal(require(broken[i] + '.js'), undefined, broken[i] + ' does not load');
}
test.equal(loaded, ['words', 'pad0', 'pad1', 'pad2', 'pad3', 'gzip', 'big', 'member1', 'member2', 'twin.jsc', 'outer',
                   'inner'],
           'scripts that ran');
test.finish();
