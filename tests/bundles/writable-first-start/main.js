// A first start whose making of the writable folder fails once (the fault
// interposer fails that mkdir with EIO): the folder is made again at its
// next use, and every store works: local storage, the user defaults (a plain
// and a secret value) and a file written there.
var fu = jsb.FileUtils.getInstance();
var W = fu.getWritablePath();
var store = sys.localStorage;

store.setItem('kept', 'yes');
test.equal(store.getItem('kept'), 'yes', 'local storage stores');
test.equal(__testUserDefault('plain', 'p'), true, 'a user default is stored');
test.equal(__testUserDefault('plain'), 'p', 'and reads back');
test.equal(__testUserDefault('OV_sid', 's'), true, 'a secret is stored');
test.equal(__testUserDefault('OV_sid'), 's', 'and reads back');
test.equal(fu.writeStringToFile('text', W + 'file.txt'), true, 'a file is written into the folder');
test.equal(fu.getStringFromFile(W + 'file.txt'), 'text', 'and reads back');
test.finish();
