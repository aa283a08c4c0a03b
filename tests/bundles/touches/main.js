// Touches from the replay arrive as batches with the slot table: ten slots,
// the eleventh finger dropped, freed slots reused lowest first.
var seen = [];
function record(kind) {
    return function (touches) {
        var parts = [];
        for (var i = 0; i < touches.length; i++) {
            var t = touches[i];
            test.check(t.clientX === t.pageX && t.clientY === t.pageY, 'page equals client');
            parts.push(t.identifier + '@' + t.clientX + ',' + t.clientY);
        }
        seen.push(kind + ' ' + parts.join(' '));
    };
}
jsb.onTouchStart = record('start');
jsb.onTouchMove = record('move');
jsb.onTouchEnd = record('end');
jsb.onTouchCancel = record('cancel');

var frames = 0;
function gameTick() {
    if (++frames !== 25) return;
    var expected = [];
    for (var i = 1; i <= 10; i++) expected.push('start ' + (i - 1) + '@' + 2 * i + ',' + 2 * i);
    expected.push('move 3@80,83', 'end 3@80,83', 'start 3@10,10', 'cancel 0@2,2 3@10,10',
                  'start 0@14,14 3@16,16',
                  'end 1@0,0 2@0,0 4@0,0 5@0,0 6@0,0 7@0,0 8@0,0 9@0,0 0@0,0 3@0,0');
    test.equal(seen.length, expected.length, 'batches');
    for (var j = 0; j < expected.length; j++) test.equal(seen[j], expected[j], 'batch ' + j);
    test.finish();
}
