// JSON of any depth handed to the class-method bridge is refused as a parse
// error beyond 512 levels (one line each, which the test's expected output
// lists case by case) instead of overflowing the stack; the bundle's own
// "project.json" (200,000 levels, written by make_deep_json_bundle.py) was
// refused the same way before this script ran.
var bridge = new JavaScriptObjCBridge();

function objects(levels) { return '{"a":' .repeat(levels) + '1' + '}'.repeat(levels); }
function arraysIn(levels) { return '{"a":' + '['.repeat(levels - 1) + ']'.repeat(levels - 1) + '}'; }

var cases = [
    ['objects-512', objects(512)],
    ['arrays-512', arraysIn(512)],
    ['objects-513', objects(513)],
    ['arrays-513', arraysIn(513)],
    ['objects-100000', objects(100000)], // 600 KB
    ['arrays-200000', arraysIn(200000)],
    ['not-json', '{nope'],
];
cases.forEach(function (c) {
    log('case ' + c[0]);
    var result = bridge.callStaticMethod('RootViewController', 'dictionaryWithJsonString:', c[1]);
    test.check(result === undefined || result === null || typeof result === 'object', c[0] + ' returns');
});
log('cases end');

// Reported on the main queue with no data.
bridge.callStaticMethod('RootViewController', 'diyEvent:data:', 'deep', objects(100000));

var ticks = 0;
function gameTick() {
    if (++ticks === 3) test.finish();
}
