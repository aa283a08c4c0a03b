// Class methods called through JavaScriptObjCBridge as a game calls them:
// dictionary results arrive as plain objects, and CBToast measures text.
var bridge = new JavaScriptObjCBridge();
function call() { return bridge.callStaticMethod.apply(bridge, arguments); }

var json = '{"name":"caf\u00e9","level":12,"ratio":0.5,"vip":true,"banned":false,' +
           '"bag":{"gold":3,"items":{"sword":1}},"list":[1,"a",{"b":null}],"none":null,' +
           '"__proto__":{"polluted":1},"dup":1,"dup":2}';
var dict = call('RootViewController', 'dictionaryWithJsonString:', json);
test.equal(typeof dict, 'object', 'a dictionary result is an object');
test.check(dict !== null && Object.getPrototypeOf(dict) === Object.prototype, 'a plain object');
test.equal(dict.name, 'caf\u00e9', 'string value');
test.equal(dict.level, 12, 'integer value');
test.equal(dict.ratio, 0.5, 'real value');
test.equal(dict.vip, true, 'true');
test.equal(dict.banned, false, 'false');
test.equal(dict.bag, { gold: 3, items: { sword: 1 } }, 'nested dictionaries are objects');
test.equal(dict.list, '[1,"a",{"b":null}]', 'an array crosses as its description text');
test.equal(dict.none, '<null>', 'null crosses as the null marker\'s description');
test.check(Object.prototype.hasOwnProperty.call(dict, '__proto__'), '"__proto__" is an own property');
test.equal(dict.polluted, undefined, '"__proto__" did not become the prototype');
test.equal(dict.dup, 2, 'the last of equal keys');
test.equal(call('RootViewController', 'dictionaryWithJsonString:', '[1,2]'), undefined, 'an array is not a dictionary');
test.equal(call('RootViewController', 'dictionaryWithJsonString:', '{"a":'), undefined, 'bad JSON');
test.equal(call('RootViewController', 'dictionaryWithJsonString:', '{}'), {}, 'an empty dictionary');

var addresses = call('AppController', 'getIPAddresses');
test.equal(typeof addresses, 'object', 'getIPAddresses gives an object');
test.equal(addresses && addresses['lo/ipv4'], '127.0.0.1', 'the loopback interface by "name/ipv4"');

var shortWidth = call('CBToast', 'stringText:font:isHeightFixed:fixedValue:', 'hi', 16, true, 40);
var longWidth = call('CBToast', 'stringText:font:isHeightFixed:fixedValue:', 'a much longer text', 16, true, 40);
test.equal(typeof shortWidth, 'number', 'stringText gives a number');
test.check(shortWidth > 20 && longWidth > shortWidth, 'longer text is wider: ' + shortWidth + ' < ' + longWidth);
var height = call('CBToast', 'stringText:font:isHeightFixed:fixedValue:', 'a much longer text', 16, false, 40);
test.check(height > 20, 'the height at a fixed width: ' + height);
test.finish();
