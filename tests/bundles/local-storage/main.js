// localStorage over a file system that answers a removal as interrupted after
// carrying it out (the runtime runs with interrupting_preload.c: the first
// removal of "jsb.sqlite-journal" answers EINTR). The store opened at start
// keeps working: every call below is stored and read back.
var store = sys.localStorage;
test.equal(typeof store, 'object', 'sys.localStorage exists');

store.setItem('a', '1');
store.setItem('b', '2');
store.setItem('a', '3');
test.equal(store.getItem('a'), '3', 'a read back');
test.equal(store.getItem('b'), '2', 'b read back');
test.equal(store.length, 2, 'two keys');
test.equal(store.key(0), 'b', 'a rewritten moves to the end: key 0');
test.equal(store.key(1), 'a', 'key 1');
test.equal(store.getItem('never'), null, 'a key never set reads null');

store.removeItem('b');
test.equal(store.getItem('b'), null, 'b removed');
test.equal(store.length, 1, 'one key left');

store.clear();
test.equal(store.length, 0, 'cleared');

// Many writes, each its own transaction (and its own journal).
for (var i = 0; i < 20; i++) store.setItem('k' + i, 'v' + i);
var all = true;
for (var j = 0; j < 20; j++) all = all && store.getItem('k' + j) === 'v' + j;
test.check(all, 'twenty writes read back');
test.equal(store.length, 20, 'twenty keys');
store.setItem('last', 'kept');
test.finish();
